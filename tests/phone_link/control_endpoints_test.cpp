/*
 * Posts and fetches raw HTTP text on the control routes of a running server, then checks both the
 * answer and what the server holds for its owner. A request stores values and marks them pending,
 * a has method reports the mark, and the matching take method clears it but keeps the values.
 * Later requests build on those kept values, so the rows of several tables depend on the rows
 * before them. The requests name a loopback Host and carry no browser headers, so they are
 * answered without pairing.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "phone_link/server_fixture.h"

namespace {

using lmv_test::ServerTest;

// The plain answer to /camera, /timeline and /record. These tests expect it even when the body
// leads to no pending command.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
// The length 11 is that of {"ok":true}.
const std::string kOkTrue =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
    "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n{\"ok\":true}";

// The length is taken from the body itself, so cases can change their JSON freely without a second
// number to keep in step.
std::string post(const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The gate's check sees only the request text, so the fixed port in Host need not be the one the
// fixture listens on.
std::string get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:8254\r\n\r\n";
}

using ControlEndpointTest = ServerTest;

TEST_F(ControlEndpointTest, NewServerDefaults) {
    // A separate server that is not started, so no request can have touched its values.
    MJPEGServer fresh;
    EXPECT_FALSE(fresh.isRunning());
    EXPECT_EQ(fresh.port(), 0);
    EXPECT_EQ(fresh.clientCount(), 0);
    EXPECT_FALSE(fresh.hasCameraSample() || fresh.hasTimelineAction() || fresh.hasRecordCommand() ||
                 fresh.hasRegistration());
    // Taking with nothing pending is allowed and gives the defaults. These are the values a first
    // partial /camera update leaves in place.
    CameraSample s = fresh.takeCameraSample();
    EXPECT_FLOAT_EQ(s.zoom, 940.74f);
    EXPECT_FLOAT_EQ(s.focusDistance, 940.74f);
    EXPECT_FLOAT_EQ(s.aperture, 8.93f);
    EXPECT_FLOAT_EQ(s.blurLevel, 100.0f);
    EXPECT_FALSE(s.dof);
    EXPECT_STREQ(s.deviceName, "");
    EXPECT_TRUE(fresh.snapshotClients().empty());
    // No client has this number. Allowing it must not create an entry that then counts as an
    // allowed client.
    fresh.setClientAllowed(12345, true);
    EXPECT_FALSE(fresh.anyClientAllowed());
}

TEST_F(ControlEndpointTest, CameraValuesUpdateOnlyTheFieldsGiven) {
    ASSERT_EQ(ask(post("/camera", "{\"zoom\":35}")), kOk);
    ASSERT_TRUE(server.hasCameraSample());
    CameraSample s = server.takeCameraSample();
    // The take above cleared the pending mark, though the values stay behind for the next update.
    EXPECT_FALSE(server.hasCameraSample());
    EXPECT_FLOAT_EQ(s.zoom, 35);
    EXPECT_FLOAT_EQ(s.focusDistance, 940.74f);
    EXPECT_FLOAT_EQ(s.aperture, 8.93f);
    EXPECT_FLOAT_EQ(s.blurLevel, 100);
    EXPECT_FALSE(s.dof);
    EXPECT_STREQ(s.deviceName, "");

    // The rows run in order on one server, starting from zoom 35. After {"dof":1} has set dof,
    // {"zoom":12} changes only zoom and dof stays true. A zoom of null or "abc" reads as 0 instead
    // of keeping 12.
    struct {
        const char* body;
        bool dof;
        float zoom;
    } cases[] = {
        {"{\"dof\":true}", true, 35}, {"{\"dof\":\"yes\"}", false, 35},
        {"{\"dof\":1}", true, 35},    {"{\"zoom\":12}", true, 12},  // no dof: kept
        {"{\"zoom\":null}", true, 0}, {"{\"zoom\":\"abc\"}", true, 0},
        {"{\"zoom\":\"\"}", true, 0},  // empty text: unchanged
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ask(post("/camera", c.body)), kOk);
        s = server.takeCameraSample();
        EXPECT_EQ(s.dof, c.dof) << c.body;
        EXPECT_FLOAT_EQ(s.zoom, c.zoom) << c.body;
    }
}

// Two posts arrive before one take. They merge field by field: zoom comes from the second, while
// aperture 2.8 survives from the first because the second does not mention it. The device name of
// 200 letters is cut to 127.
TEST_F(ControlEndpointTest, TheNewestCameraValuesWin) {
    ask(post("/camera", "{\"zoom\":1,\"deviceName\":\"A\",\"aperture\":2.8}"));
    ask(post("/camera", "{\"zoom\":2,\"deviceName\":\"" + std::string(200, 'B') + "\"}"));
    CameraSample s = server.takeCameraSample();
    EXPECT_FLOAT_EQ(s.zoom, 2);
    EXPECT_FLOAT_EQ(s.aperture, 2.8f);
    EXPECT_EQ(std::string(s.deviceName), std::string(127, 'B'));
}

TEST_F(ControlEndpointTest, TimelineCommands) {
    // Code and time are kept separately between requests. Play has no time, so it still reports
    // 2.5 from the seek before it, whereas a seek without a time sets 0, and the rows after it
    // report that 0. Reordering the rows changes the expected times.
    struct {
        const char* body;
        int32_t code;
        double time;
    } cases[] = {
        {"{\"action\":\"seek\",\"time\":2.5}", kTimelineSeek, 2.5},
        {"{\"action\":\"play\"}", kTimelinePlay, 2.5},
        {"{\"action\":\"jump\"}", kTimelinePlay, 2.5},  // unknown: previous code again
        {"{\"action\":\"seek\"}", kTimelineSeek, 0},
        {"{\"action\":\"pause\"}", kTimelinePause, 0},
        {"{\"action\":\"stepForward\"}", kTimelineStepForward, 0},
        {"{\"action\":\"stepBack\"}", kTimelineStepBack, 0},
        {"{\"action\":\"goToStart\"}", kTimelineGoToStart, 0},
        {"{\"action\":\"goToEnd\"}", kTimelineGoToEnd, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ask(post("/timeline", c.body)), kOk);
        ASSERT_TRUE(server.hasTimelineAction()) << c.body;
        TimelineAction a = server.takeTimelineAction();
        EXPECT_EQ(a.code, c.code) << c.body;
        EXPECT_DOUBLE_EQ(a.time, c.time) << c.body;
        EXPECT_FALSE(server.hasTimelineAction());
    }
    // Nothing is pending here, so this take returns the code of the last row once more.
    EXPECT_EQ(server.takeTimelineAction().code, kTimelineGoToEnd) << "taking keeps the value";
    // Unlike an unknown action, which posts the previous code again, a missing action leaves
    // nothing pending. The answer is OK in both cases.
    ASSERT_EQ(ask(post("/timeline", "{}")), kOk);
    EXPECT_FALSE(server.hasTimelineAction()) << "no action, nothing posted";
    EXPECT_TRUE(log.contains("[LMV HTTP] POST /timeline body={\"action\":\"seek\",\"time\":2.5}"));
}

TEST_F(ControlEndpointTest, RecordCommands) {
    struct {
        const char* body;
        int32_t command;
    } cases[] = {{"{\"mode\":\"start\"}", kRecordStart},
                 {"{\"mode\":\"START\"}", kRecordStart},
                 {"{\"mode\":\"stop\"}", kRecordStop},
                 {"{\"mode\":\"single\"}", kRecordSingle}};
    for (const auto& c : cases) {
        ASSERT_EQ(ask(post("/record", c.body)), kOk);
        ASSERT_TRUE(server.hasRecordCommand());
        EXPECT_EQ(server.takeRecordCommand(), c.command) << c.body;
    }
    // The loop has taken its last command, so a pending mark here could only come from the empty
    // mode.
    ask(post("/record", "{\"mode\":\"\"}"));
    EXPECT_FALSE(server.hasRecordCommand());
}

TEST_F(ControlEndpointTest, CameraListAnswer) {
    std::string header =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
        "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n";
    // The header text serves as the printf format, so %d must remain its only percent sign. The
    // length counts bytes, not characters: the list of three names below takes 47 bytes, two of
    // them for the accented letter.
    auto expected = [&](const std::string& body) {
        char h[256];
        std::snprintf(h, sizeof h, header.c_str(), static_cast<int>(body.size()));
        return h + body;
    };
    EXPECT_TRUE(server.cameraListEmpty());
    EXPECT_EQ(ask(get("/cameras")), expected("{\"cameras\":[]}"));
    // Quotes and backslashes must come back escaped, while the UTF-8 bytes pass through unchanged.
    server.setCameraList({"Cam \"A\"", "back\\slash", "Caf\xC3\xA9"});
    EXPECT_FALSE(server.cameraListEmpty());
    EXPECT_EQ(ask(get("/cameras")),
              expected("{\"cameras\":[\"Cam \\\"A\\\"\",\"back\\\\slash\",\"Caf\xC3\xA9\"]}"));
    EXPECT_TRUE(log.contains("[LMV HTTP] GET /cameras -> 3 camera(s)"));
}

TEST_F(ControlEndpointTest, TimelineAnswerAndItsLogEveryFiftieth) {
    // Asked before any state is set, so this pins the defaults: both times zero, 30 frames per
    // second, stopped.
    std::string first = ask(get("/timeline"));
    std::string body =
        "{\"currentTime\":0.000000,\"duration\":0.000000,\"fps\":30.00,"
        "\"playing\":false}";
    EXPECT_EQ(first,
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
              "Access-Control-Allow-Origin: *\r\nConnection: close\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
    // Times are written with six decimals but fps with two, so 23.976 is expected as 23.98.
    server.setTimelineState({1.5, 10, 23.976, true});
    EXPECT_NE(ask(get("/timeline"))
                  .find("{\"currentTime\":1.500000,\"duration\":10.000000,"
                        "\"fps\":23.98,\"playing\":true}"),
              std::string::npos);
    // The answer counter is process-wide: count the log lines over 100 more answers.
    log.clear();
    // Any 100 answers in a row contain two multiples of fifty, wherever the counter stands. From
    // 37, for example, the answers 38 to 137 include 50 and 100.
    for (int i = 0; i < 100; ++i) ask(get("/timeline"));
    EXPECT_EQ(log.count("[LMV HTTP] GET /timeline -> "), 2u);
}

TEST_F(ControlEndpointTest, InvertQueries) {
    auto answer = [](const std::string& json) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
               "Access-Control-Allow-Origin: *\r\nContent-Length: " +
               std::to_string(json.size()) + "\r\nConnection: close\r\n\r\n" + json;
    };
    // A query sets all three flags at once, and a flag it does not name becomes false:
    // pan=1&roll=10 turns pitch off again. The value 10 counts as on. A name must match whole, so
    // xpitch=1 names none of the flags and clears them all.
    struct {
        const char* target;
        const char* json;
    } cases[] = {
        {"/invert?pitch=1", "{\"pitch\":true,\"pan\":false,\"roll\":false}"},
        {"/invert", "{\"pitch\":true,\"pan\":false,\"roll\":false}"},  // no query: unchanged
        {"/invert?pan=1&roll=10", "{\"pitch\":false,\"pan\":true,\"roll\":true}"},
        {"/invert?xpitch=1", "{\"pitch\":false,\"pan\":false,\"roll\":false}"},
        {"/invert?roll=1&pitch=1&pan=0", "{\"pitch\":true,\"pan\":false,\"roll\":true}"},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(get(c.target)), answer(c.json)) << c.target;
    bool pitch, pan, roll;
    getInvertFlags(&pitch, &pan, &roll);
    EXPECT_TRUE(pitch && !pan && roll);
    // The flags live outside the server object and outlast this test. This query turns pitch off
    // by value and the other two by leaving them out, so later tests start with all three off.
    invertFlagsJson("pitch=0");
}

TEST_F(ControlEndpointTest, InfoAnswer) {
    server.setControlPort(8255);
    std::string hostId = SecurityStore::instance().hostId();
    // The request comes from loopback, so paired is true although no phone has paired. The two
    // ports differ in origin: one is where the server listens, the other is whatever
    // setControlPort was given.
    EXPECT_EQ(ask(get("/info")),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
              "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n"
              "{\"service\":\"lumivane\",\"version\":\"4.0\",\"port\":" +
                  std::to_string(port) +
                  ",\"controlPort\":8255,\"clients\":0,\"features\":[\"invert\",\"pair\"],"
                  "\"hostId\":\"" +
                  hostId + "\",\"paired\":true}");
    EXPECT_TRUE(log.contains("[LMV HTTP] Incoming: GET /info HTTP/1.1"));
}

TEST_F(ControlEndpointTest, RegisterAnswersOkEvenWithoutAName) {
    // The caller gets the same answer as for a full registration. Only the missing pending mark
    // shows that a device name is required.
    EXPECT_EQ(ask(post("/register", "{\"cameraName\":\"Cam\"}")), kOkTrue);
    EXPECT_FALSE(server.hasRegistration());
    EXPECT_EQ(ask(post("/register", "{\"deviceName\":\"Pixel\",\"cameraName\":\"Cam\"}")), kOkTrue);
    ASSERT_TRUE(server.hasRegistration());
    Registration r = server.takeRegistration();
    EXPECT_STREQ(r.deviceName, "Pixel");
    EXPECT_STREQ(r.cameraName, "Cam");
    EXPECT_TRUE(log.contains(
        "[LMV] Register pending ip=127.0.0.1 name=\"Pixel\" camera=\"Cam\" (no MJPEG yet)"));
}

TEST_F(ControlEndpointTest, PairRouteTakesEveryPathStartingWithPair) {
    // "POST /pairing" also starts with "POST /pair": it is a pairing attempt.
    std::string answer = ask(post("/pairing", "{\"code\":\"zzzz\"}"));
    // The code error, instead of the answer for an unknown path, shows that the pairing handler
    // took the request. Its body is 59 bytes long.
    EXPECT_EQ(answer,
              "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nContent-Length: 59\r\n"
              "Connection: close\r\n\r\n{\"ok\":false,\"error\":\"code\",\"message\":\"Wrong "
              "pairing code.\"}");
    std::string code = SecurityStore::instance().currentCode();
    answer = ask(post("/pair", "{\"code\":\"" + code + "\",\"deviceName\":\"Pixel\"}"));
    EXPECT_NE(answer.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("{\"ok\":true,\"key\":\""), std::string::npos) << answer;
}

TEST_F(ControlEndpointTest, NonFiniteLensValuesKeepThePreviousOnes) {
    // These values all differ from the defaults, so keeping the previous value can be told apart
    // from falling back to a default.
    ASSERT_EQ(ask(post("/camera",
                       "{\"zoom\":50,\"focusDistance\":700,\"aperture\":4,"
                       "\"blurLevel\":80}")),
              kOk);
    server.takeCameraSample();
    // The number 1e999 is too large for a double and overflows to infinity, so it must be ignored
    // like the spelled-out forms. Text such as "abc" is different: it sets 0.
    ASSERT_EQ(ask(post("/camera",
                       "{\"zoom\":nan,\"focusDistance\":inf,\"aperture\":1e999,"
                       "\"blurLevel\":-infinity}")),
              kOk);
    CameraSample s = server.takeCameraSample();
    EXPECT_FLOAT_EQ(s.zoom, 50);
    EXPECT_FLOAT_EQ(s.focusDistance, 700);
    EXPECT_FLOAT_EQ(s.aperture, 4);
    EXPECT_FLOAT_EQ(s.blurLevel, 80);
}

}  // namespace
