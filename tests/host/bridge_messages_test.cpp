// The bridge inside hostsim in process: the page's messages delivered by the scriptable
// runtime, the plug-in's replies as it posts them, scripts run by the idle pump in hostsim's
// script engine with the shipped host script.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "host/web_panel_session.h"
#include "pairing/json.h"
#include "pairing/security_store.h"
#include "phone_link/mjpeg_server.h"
#include "platform/clock.h"
#include "platform/com.h"
#include "platform/utf.h"
#include "support/eventually.h"

namespace {

using hostsim::host;

// Read in binary so that line ends reach the script engine as they are in the file.
std::string shippedHostScript() {
    std::ifstream in(std::string(LMV_RESOURCES_DIR) + "/jsx/hostscript.jsx", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Tests act as the page: message() hands the plug-in one JSON message, and replies() holds what it
// has posted back so far. "http" and "open" messages are answered before message() returns, while
// "eval" scripts wait in a queue until pass() runs the idle pump. Checks made between message()
// and pass() rely on this difference.
class BridgeTest : public lmv_test::WebPanelSession {
  public:
    // The web view up and running, with the shipped host script.
    void startWebView() {
        start("", shippedHostScript());
        controls->deliver(-1);
        // A failed ASSERT here leaves only this helper, not the calling test, which then goes on
        // and fails at its own checks.
        ASSERT_TRUE(panel().webMode());
    }
    // The last reply's answer text, parsed.
    JsonValue lastAnswer() const {
        // A reply is JSON whose `res` member is a string that holds JSON again, hence two parses.
        // This suits answers that are objects; a plain eval result such as "again" is not a JSON
        // document. On failure the test is marked as failed and a default value is returned.
        JsonValue reply, answer;
        EXPECT_TRUE(parseJsonDocument(lastReply(), reply)) << lastReply();
        const JsonValue* res = reply.find("res");
        EXPECT_TRUE(res && parseJsonDocument(res->text, answer)) << lastReply();
        return answer;
    }
    std::string lastReply() const {
        // The placeholder avoids calling back() on an empty list and shows up readably in a
        // failure message.
        auto all = replies();
        return all.empty() ? std::string("(none)") : all.back();
    }
};

TEST_F(BridgeTest, EvalJobsRunInTheIdlePumpAndAnswerWithTheirResult) {
    startWebView();
    message(R"({"kind":"eval","script":"1 + 1","id":1})");
    message(R"({"kind":"eval","script":"'two \"quotes\"' + '\\u2028'","id":2})");
    message(R"({"kind":"eval","script":"'a\\nb'","id":3})");
    EXPECT_TRUE(replies().empty()) << "no script runs inside the message handler";
    pass();
    EXPECT_EQ(replies(), (std::vector<std::string>{
                             R"({"id":1,"res":"2"})",
                             R"({"id":2,"res":"two \"quotes\"\u2028"})",
                             R"({"id":3,"res":"a\u000ab"})",
                         }));
}

// A tool run while a phone previews on its camera works on the user's animation: the
// phone's temporary keys are lifted first, and the key the tool writes at the current time
// is never taken for one of them (it stays when the phone leaves).
TEST_F(BridgeTest, AToolWorksOnTheUsersKeysNotThePhonesPreview) {
    startWebView();
    hostsim::Layer& camera = *layer("Camera 1");
    // A reference into the layer, so the checks below see the keys as the phone, the tool and the
    // undo leave them.
    auto& position = camera.streams.at(hostsim::StreamId::Position);
    const hostsim::Vec3 held{960, 540, -1000};
    // Both keys hold the same value, so the user's animation is `held` at any time. With the
    // current time at 1.5, past the last key, the phone's temporary key becomes the third one.
    position.keys = {{0, held}, {1, held}};  // keyed, none after the current time
    activeComp().comp->time = 1.5;
    // The server has to be on before a phone can connect.
    message(R"({"kind":"http","path":"/server","query":"on=1","id":9})");
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    phone.move({0, 20, 0, 200, 100, 50});
    pass();
    ASSERT_EQ(position.keys.size(), 3u) << "the phone's temporary key at 1.5 s";
    // Makes sure that the preview really moved the camera; otherwise the later check that the tool
    // started from `held` would prove nothing.
    ASSERT_NE(position.keys[2].value, held);

    // Moves the camera by 100 over one second from the current time, so the tool should leave keys
    // at 1.5 and 2.5. The first falls on the very time of the phone's temporary key, which is the
    // case where the two could be confused.
    message(
        R"j({"kind":"eval","script":"lmvMove('Camera 1', 'truckRight', 100, 1, 'linear')","id":1})j");
    pass();
    ASSERT_TRUE(lastAnswer().find("ok") && lastAnswer().find("ok")->boolean) << lastReply();
    // Keys still taken for the phone's would be removed in the passes after it leaves, so the
    // times are read only after several of them.
    disconnectPhone(phone);
    for (int i = 0; i < 3; ++i) pass();
    std::vector<double> times;
    for (const auto& key : position.keys) times.push_back(key.time);
    EXPECT_EQ(times, (std::vector<double>{0, 1, 1.5, 2.5})) << "what the tool left, no more";
    EXPECT_EQ(position.keys[2].value, held) << "the move starts from the user's animation";
    const auto& end = position.keys[3].value;
    // Only the length of the move is compared, since its direction depends on how the phone has
    // turned the camera.
    EXPECT_NEAR(std::hypot(end[0] - held[0], end[1] - held[1], end[2] - held[2]), 100, 1e-6)
        << "a truck of 100 px along the camera's right (the phone turns it: that is its value)";
    // undo() returns the name of the step it reverted. One step must cover both keys the tool
    // wrote, and the phone's key must not reappear with it.
    std::optional<std::string> undone = host().project.undo();
    EXPECT_EQ(undone.value_or(""), "Camera Moves");
    times.clear();
    for (const auto& key : position.keys) times.push_back(key.time);
    EXPECT_EQ(times, (std::vector<double>{0, 1})) << "one undo restores the take";
}

TEST_F(BridgeTest, AnExceptionComesBackAsTheHostsErrorObject) {
    startWebView();
    message(R"({"kind":"eval","script":"nothingByThisName.x","id":5})");
    pass();
    std::string reply = lastReply();
    // rfind with position 0 tests for a prefix. The rest of the text is the script engine's own
    // wording and is left open.
    EXPECT_EQ(
        reply.rfind(R"({"id":5,"res":"{\"ok\":false,\"error\":\"After Effects: ReferenceError)", 0),
        0u)
        << reply;
}

TEST_F(BridgeTest, TheHostScriptIsLoadedOnceAndItsGlobalsLast) {
    startWebView();
    message(R"({"kind":"eval","script":"typeof lmvCamAt","id":1})");
    // Assigning without `var` creates a global on the first run. The typeof guard starts it at 0,
    // so a value of 1 read back in a later pass shows that the engine kept its state and that the
    // job ran once.
    message(
        R"j({"kind":"eval","script":"(myCounter = (typeof myCounter == 'number' ? myCounter : 0) + 1)","id":2})j");
    pass();
    message(R"j({"kind":"eval","script":"myCounter + ' ' + lmvStr('x\"y')","id":3})j");
    pass();
    EXPECT_EQ(replies(), (std::vector<std::string>{
                             R"({"id":1,"res":"function"})",
                             R"({"id":2,"res":"1"})",
                             R"({"id":3,"res":"1 \"x\\\"y\""})",
                         }));
}

TEST_F(BridgeTest, WithoutAHostScriptJobsStillRun) {
    start("", "");
    controls->deliver(-1);
    // typeof gives "undefined" for an undeclared name instead of throwing, so the job can report
    // that the host script's functions are absent and still finish.
    message(R"j({"kind":"eval","script":"typeof lmvCamAt + ' ' + (2 * 3)","id":1})j");
    pass();
    EXPECT_EQ(lastReply(), R"({"id":1,"res":"undefined 6"})");
}

TEST_F(BridgeTest, TheQueueHoldsTwoHundredFiftySixJobsThenAnswersBusy) {
    startWebView();
    // Nothing pumps during the loop, so all 256 jobs stay queued and fill the queue exactly.
    for (int id = 1; id <= 256; ++id)
        message("{\"kind\":\"eval\",\"script\":\"" + std::to_string(id) +
                "\",\"id\":" + std::to_string(id) + "}");
    EXPECT_TRUE(replies().empty());
    message(R"({"kind":"eval","script":"'late'","id":257})");
    // The refusal is posted at once, from inside the message handler, and so comes ahead of the
    // replies to the jobs already waiting.
    EXPECT_EQ(replies(),
              std::vector<std::string>{
                  R"({"id":257,"res":"{\"ok\":false,\"error\":\"Busy, try again.\"}"})"});
    pass();
    auto all = replies();
    // The busy reply is at index 0, so job n answers at index n. One pass empties the whole queue.
    ASSERT_EQ(all.size(), 257u);
    EXPECT_EQ(all[1], R"({"id":1,"res":"1"})");
    EXPECT_EQ(all[256], R"({"id":256,"res":"256"})");
    message(R"({"kind":"eval","script":"'again'","id":258})");
    pass();
    EXPECT_EQ(lastReply(), R"({"id":258,"res":"again"})") << "accepted again after the pump";
}

TEST_F(BridgeTest, ADetachDropsWaitingJobsWithoutReplies) {
    startWebView();
    message(R"({"kind":"eval","script":"1","id":1})");
    // The job is still queued here, since no pass has run. Without the detach the next pass would
    // run it and post a reply.
    lmv_web_tools::Detach();
    pass();
    EXPECT_TRUE(replies().empty());
}

TEST_F(BridgeTest, IdsAreTruncatedAndOnlyPositiveOnesAnswered) {
    startWebView();
    // An unknown path is answered with {}, so whether a reply appears depends on the id alone. 2.9
    // becomes 2 and 0.5 becomes 0, which is not positive; a negative, missing or far too large id
    // gets no reply either.
    message(R"({"kind":"http","path":"/nothing","query":"","id":2.9})");
    message(R"({"kind":"http","path":"/nothing","query":"","id":-1})");
    message(R"({"kind":"http","path":"/nothing","query":"","id":0.5})");
    message(R"({"kind":"http","path":"/nothing","query":""})");
    message(R"({"kind":"http","path":"/nothing","query":"","id":1e300})");
    EXPECT_EQ(replies(), std::vector<std::string>{R"({"id":2,"res":"{}"})"});
}

TEST_F(BridgeTest, UnreadableOrUnknownMessagesDoNothing) {
    startWebView();
    // In turn: a string, an array, JSON cut short, a kind in the wrong case, an unknown kind, no
    // kind, and a kind that is not a string. The pass afterwards matters, because a job accepted
    // by mistake would answer only then.
    for (const char* json : {R"("just text")", R"([1,2])", R"({"kind":"eval","id":1)",
                             R"({"kind":"EVAL","script":"1","id":1})", R"({"kind":"shell","id":1})",
                             R"({"id":1})", R"({"kind":["eval"],"id":1})"})
        message(json);
    pass();
    EXPECT_TRUE(replies().empty());
}

TEST_F(BridgeTest, AnHttpRequestWithAStringIdIsCarriedOutWithoutAReply) {
    startWebView();
    EXPECT_FALSE(isServerRunning());
    // The id decides only whether a reply is posted, not whether the request is carried out: the
    // string "7" is not a number, yet the server starts.
    message(R"({"kind":"http","path":"/server","query":"on=1","id":"7"})");
    EXPECT_TRUE(isServerRunning());
    EXPECT_TRUE(replies().empty());
}

TEST_F(BridgeTest, TheServerSwitchStartsAndStopsThePhoneServices) {
    startWebView();
    // An empty query reads the state without changing it.
    message(R"({"kind":"http","path":"/server","query":"","id":1})");
    message(R"({"kind":"http","path":"/server","query":"on=1","id":2})");
    // /info answers in spite of the extra parameter, unlike the routes that change something,
    // where the whole query has to match.
    message(R"({"kind":"http","path":"/info","query":"x=1","id":3})");
    message(R"({"kind":"http","path":"/server","query":"on=0","id":4})");
    EXPECT_EQ(
        replies(),
        (std::vector<std::string>{
            R"({"id":1,"res":"{\"running\":false,\"port\":8254}"})",
            R"({"id":2,"res":"{\"running\":true,\"port\":8254}"})",
            R"({"id":3,"res":"{\"service\":\"lumivane\",\"native\":true,\"port\":8254,\"clients\":0,\"features\":[\"invert\",\"pair\"]}"})",
            R"({"id":4,"res":"{\"running\":false,\"port\":8254}"})",
        }));
}

TEST_F(BridgeTest, WithThePanelHiddenTheSwitchIsOnButNothingRuns) {
    startWebView();
    host().showPanel(false);
    host().updateMenus();  // where the plug-in learns of it
    message(R"({"kind":"http","path":"/server","query":"on=1","id":1})");
    // `running` tells whether the server really runs, not how the switch is set.
    EXPECT_EQ(lastReply(), R"({"id":1,"res":"{\"running\":false,\"port\":8254}"})");
}

TEST_F(BridgeTest, RoutesAnswerOnlyTheirExactPathAndQuery) {
    startWebView();
    SecurityStore& store = SecurityStore::instance();
    std::string code = store.currentCode();
    struct Case {
        const char* path;
        const char* query;
        const char* answer;  // null: not checked here
    };
    // The rows run in order against the same plug-in state. A row with an empty query reads back
    // what the row before it stored, and "realtime=0&x=1" must leave the earlier true in place.
    // The last /invert and /takes changes set the values back to false.
    const Case cases[] = {
        {"/INFO", "", "{}"},
        {"/info/", "", "{}"},
        {"/", "", "{}"},
        {"", "", "{}"},
        {"/invert", "pitch=1&roll=1", "{\"pitch\":true,\"pan\":false,\"roll\":true}"},
        {"/invert", "", "{\"pitch\":true,\"pan\":false,\"roll\":true}"},
        {"/invert", "pitch=0&roll=0", "{\"pitch\":false,\"pan\":false,\"roll\":false}"},
        {"/takes", "", "{\"realtime\":false}"},
        {"/takes", "realtime=1", "{\"realtime\":true}"},
        {"/takes", "realtime=0&x=1", "{\"realtime\":true}"},
        {"/takes", "realtime=0", "{\"realtime\":false}"},
        {"/recording", "", "{\"recording\":false}"},
        {"/pairing", "renew=1&x=2", nullptr},  // last: its answer is looked at below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + "?" + c.query);
        message(std::string("{\"kind\":\"http\",\"path\":\"") + c.path + "\",\"query\":\"" +
                c.query + "\",\"id\":1}");
        if (c.answer) {
            std::string reply = lastReply();
            // Skips the six characters of "res": and the opening quote; the resize below drops the
            // closing quote and brace.
            std::string res = reply.substr(reply.find("\"res\":") + 7);
            res.resize(res.size() - 2);
            std::string unescaped;
            for (size_t i = 0; i < res.size(); ++i) unescaped += res[i] == '\\' ? res[++i] : res[i];
            EXPECT_EQ(unescaped, c.answer);
        }
    }
    EXPECT_EQ(store.currentCode(), code) << "renew=1 with a further parameter does not renew";
    EXPECT_NE(lastReply().find("\\\"code\\\""), std::string::npos) << "but answers the status";
}

// The page's summary reads the layers the plug-in's index of cameras names.
TEST_F(BridgeTest, CamerasAnswerTheActiveCompositionsIndex) {
    startWebView();
    auto& comp = *activeComp().comp;
    host().project.addLayer(comp, hostsim::LayerType::Camera, "Say \"cheese\"");
    // Looked up after the new layer is added, because that layer takes index 1 and moves the
    // others down. Indexes in the answer count from 1, hence the + 1.
    int demoCamera = 0;
    for (size_t i = 0; i < comp.layers.size(); ++i)
        if (comp.layers[i]->name == "Camera 1") demoCamera = static_cast<int>(i) + 1;
    message(R"({"kind":"http","path":"/cameras","query":"","id":4})");
    // The quotes in the layer name are escaped twice, once in the answer's JSON and once more when
    // that text becomes the `res` string.
    EXPECT_EQ(lastReply(), R"({"id":4,"res":"{\"cameras\":[[1,\"Say \\\"cheese\\\"\"],[)" +
                               std::to_string(demoCamera) +
                               R"(,\"Camera 1\"]],\"complete\":true}"})");
    // With no active composition the list is empty and `complete` is false, which lets the page
    // tell this from a composition without cameras.
    host().project.active = nullptr;
    message(R"({"kind":"http","path":"/cameras","query":"","id":5})");
    EXPECT_EQ(lastReply(), R"({"id":5,"res":"{\"cameras\":[],\"complete\":false}"})");
}

TEST_F(BridgeTest, PairingRenewsAndForgetsInTheNativeStore) {
    startWebView();
    // Pairing goes through the phone server, so it must be running before the POST below.
    message(R"({"kind":"http","path":"/server","query":"on=1","id":1})");
    SecurityStore& store = SecurityStore::instance();
    std::string before = store.currentCode();
    std::string answer = request(
        "POST", "/pair", "{\"code\":\"" + before + "\",\"deviceName\":\"Anna\"}", "127.0.0.9");
    // Stops here if pairing failed, since forgetting a device means nothing unless one was stored.
    ASSERT_NE(answer.find("\"key\""), std::string::npos) << answer;
    EXPECT_EQ(store.pairedDeviceNames(), std::vector<std::string>{"Anna"});

    message(R"({"kind":"http","path":"/pairing","query":"renew=1","id":2})");
    EXPECT_NE(store.currentCode(), before);
    // The answer must already carry the new code, so the page can show it without asking again.
    EXPECT_NE(lastReply().find(store.currentCode()), std::string::npos) << lastReply();
    message(R"({"kind":"http","path":"/pairing","query":"forget=1","id":3})");
    EXPECT_TRUE(store.pairedDeviceNames().empty());
    EXPECT_NE(lastReply().find(R"({"id":3,"res":")"), std::string::npos);
}

TEST_F(BridgeTest, OpenLeavesOnlyWebAddressesForTheBrowser) {
    std::vector<std::string> opened;
    // Stands in for the real browser and collects the addresses. It holds `opened` by reference,
    // so it has to be removed before this test ends.
    lmv_platform::setBrowserForTesting(
        [&](const std::u16string& url) { opened.push_back(lmv_platform::utf16ToUtf8(url)); });
    startWebView();
    // The reply is {} whether or not the address is opened, even when `url` is missing, so only
    // `opened` shows what got through.
    message(R"({"kind":"open","url":"file:///etc/passwd","id":1})");
    message(R"({"kind":"open","url":"https://lumivane.app/help","id":2})");
    message(R"({"kind":"open","id":3})");
    lmv_platform::setBrowserForTesting(nullptr);
    EXPECT_EQ(replies(),
              (std::vector<std::string>{R"({"id":1,"res":"{}"})", R"({"id":2,"res":"{}"})",
                                        R"({"id":3,"res":"{}"})"}));
    EXPECT_EQ(opened, std::vector<std::string>{"https://lumivane.app/help"});
}

TEST_F(BridgeTest, TheAddressListIsAnsweredWithThePort) {
    startWebView();
    // The server has not been started, yet the port is reported.
    message(R"({"kind":"http","path":"/ips","query":"","id":1})");
    // The test runs in a namespace with loopback only.
    EXPECT_EQ(lastReply(), R"({"id":1,"res":"{\"ips\":[],\"port\":8254}"})");
}

TEST_F(BridgeTest, PhonesAreListedWithTheirCameraAndHowTheirStreamAndMotionArrive) {
    startWebView();
    message(R"({"kind":"http","path":"/phones","query":"","id":1})");
    EXPECT_EQ(lastReply(), R"({"id":1,"res":"{\"phones\":[]}"})") << "no server, no phones";

    message(R"({"kind":"http","path":"/server","query":"on=1","id":2})");
    lmv_platform::overrideClockForTesting(1e9, 1000);  // ages measured on a clock we move
    lmv_test::TestPhone& anna = connectPhone("127.0.0.7", "Anna", "Cam \"A\"");
    connectPhone("127.0.0.8", "Ben");
    // One motion per pass, so Anna's count of samples comes to exactly 3.
    for (int i = 0; i < 3; ++i) {
        anna.move({1.0f * i, 2, 3, 4, 5, 6});
        pass();
    }
    // Frames reach the phone over a real connection, so they are waited for rather than expected
    // right after the passes.
    ASSERT_TRUE(lmv_test::eventually([&] { return anna.frameCount() >= 3; }));
    lmv_platform::advanceClockForTesting(2.0);  // the last motion is two seconds old now
    message(R"({"kind":"http","path":"/phones","query":"","id":3})");
    JsonValue answer = lastAnswer();
    const JsonValue* list = answer.find("phones");
    ASSERT_TRUE(list) << lastReply();
    // Must stop the test on a wrong count, because both entries are indexed next.
    ASSERT_EQ(list->elements.size(), 2u) << lastReply();
    const JsonValue& first = list->elements[0];
    const JsonValue& second = list->elements[1];
    EXPECT_EQ(first.find("name")->text, "Anna");
    EXPECT_EQ(first.find("address")->text, "127.0.0.7");
    EXPECT_EQ(first.find("camera")->text, "Cam \"A\"");
    EXPECT_TRUE(first.find("allowed")->boolean);
    EXPECT_EQ(first.find("motionSamples")->number, 3);
    EXPECT_GE(first.find("motionAgeMs")->number, 2000);
    EXPECT_LE(first.find("motionAgeMs")->number, 2100) << "passes moved the clock 20 ms each";
    EXPECT_GE(first.find("framesSent")->number, 3);
    EXPECT_EQ(first.find("framesDropped")->number, 0);
    EXPECT_EQ(second.find("camera")->text, "Ben") << "a phone without a camera drives its own";
    EXPECT_EQ(second.find("motionSamples")->number, 0);
    // A phone that has sent no motion has no age to report, so the member is present but null
    // rather than 0, which would read as motion arriving just now.
    EXPECT_EQ(second.find("motionAgeMs")->kind, JsonValue::Kind::Null) << lastReply();
}

}  // namespace
