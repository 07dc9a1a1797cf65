/*
 * Answers the phones' short HTTP requests. A route is chosen from the request line alone, and its
 * handler gets a request whose text and body have already been read. The POST handlers for camera,
 * timeline and recording store what they read in the server's state and raise a pending flag under
 * the same lock; the GET handlers copy shared values out, then format them with no lock held.
 * Answers go out after the locks are released, so a slow peer does not hold up other threads that
 * need the state. The invert flags live here rather than in the server's state.
 */
#include "phone_link/control_endpoints.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pairing/json.h"
#include "pairing/pair_request.h"
#include "pairing/security_store.h"
#include "phone_link/http_io.h"
#include "phone_link/network_arrivals.h"
#include "phone_link/text_readers.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/utf.h"

namespace {

constexpr char kOkAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
// Content-Length is written by hand: {"ok":true} is 11 characters, and the number must change with
// the body.
constexpr char kOkTrueAnswer[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
    "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n{\"ok\":true}";
constexpr char kCamerasHeader[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
    "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n";
constexpr char kTimelineHeader[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n"
    "Connection: close\r\nContent-Length: %d\r\n\r\n";
constexpr char kInvertAnswer[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n"
    "Content-Length: %d\r\nConnection: close\r\n\r\n%s";
// Carries no Content-Length, so the end of the body is the close of the connection. The closing is
// not done by the handler.
constexpr char kInfoAnswer[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n"
    "Connection: close\r\n\r\n{\"service\":\"lumivane\",\"version\":\"4.0\",\"port\":%d,"
    "\"controlPort\":%d,\"clients\":%d,\"features\":[\"invert\",\"pair\"],\"hostId\":\"%s\","
    "\"paired\":%s}";

// Phones poll GET /timeline many times a second; one answer in this many is logged.
constexpr unsigned kTimelineLogEvery = 50;
// How long a reader of the timeline or the camera list waits for the pass a quiet spell left
// out: a host that does not call us meanwhile (a dialog, a render) gets the last published.
constexpr int kPublicationWaitMs = 250;
// Counts answers across the worker threads, hence atomic.
std::atomic<unsigned> timelineAnswers{0};

// Each flag is atomic by itself, but the three are not set or read as one unit.
std::atomic<bool> invertPitch{false}, invertPan{false}, invertRoll{false};

// "nan", "inf", "infinity" in any capitals, after blanks and a sign: not every C runtime's
// atof reads these words (some give 0), so they are recognised here.
bool namesNonFinite(const std::string& text) {
    // For " -Infinity" i moves to 1, then past the sign to 2, and the three letters read there
    // give "inf". Text of blanks only leaves i at npos, which the length test must catch before
    // the subtraction is used.
    size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i != std::string::npos && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == std::string::npos || text.size() - i < 3) return false;
    std::string word;
    for (size_t k = i; k < i + 3; ++k)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
    // Three letters decide, so "infinity" needs no case of its own; longer words with the same
    // beginning count too.
    return word == "nan" || word == "inf";
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

// Each row holds the request line's beginning, the handler, and whether the connection loop must
// gather a body before handing over. GET /info has to stay the last row, because infoRoute finds
// it by position.
const ControlRoute kControlRoutes[] = {
    {"POST /camera", handlePostCamera, true},     {"POST /register", handlePostRegister, true},
    {"GET /cameras", handleGetCameras, false},    {"GET /timeline", handleGetTimeline, false},
    {"POST /timeline", handlePostTimeline, true}, {"POST /record", handlePostRecord, true},
    {"GET /invert", handleGetInvert, false},      {"GET /info", handleGetInfo, false},
};

}  // namespace

const ControlRoute* findControlRoute(std::string_view request) {
    // Only the request line chooses a handler. Text elsewhere (a header, the body, a query)
    // used to select one too, which let an ungated GET /info reach any handler.
    std::string_view line = firstLine(request);
    for (const ControlRoute& route : kControlRoutes) {
        std::string_view path = route.path;
        if (!line.starts_with(path)) continue;
        // The character after the path must end it: "GET /info?x=1" matches, while "GET
        // /information" has an 'r' there and does not. This also keeps "POST /camera" from taking
        // a request for "/cameras".
        if (line.size() == path.size() || line[path.size()] == ' ' || line[path.size()] == '?')
            return &route;
    }
    // For the connection loop null is no error: it goes on to set the socket up as a stream.
    return nullptr;
}

const ControlRoute& infoRoute() {
    return kControlRoutes[std::size(kControlRoutes) - 1];
}

void getInvertFlags(bool* pitch, bool* pan, bool* roll) {
    *pitch = invertPitch.load();
    *pan = invertPan.load();
    *roll = invertRoll.load();
}

// An empty query only reports the flags. A non-empty one first writes all three from what
// queryFlag returns, then the JSON shows the new values.
std::string invertFlagsJson(const std::string& query) {
    if (!query.empty()) {
        std::string text = "?" + query;
        invertPitch = queryFlag(text, "pitch");
        invertPan = queryFlag(text, "pan");
        invertRoll = queryFlag(text, "roll");
    }
    // The longest text, with three times false, is 40 characters, so the buffer has room to spare.
    char json[96];
    std::snprintf(json, sizeof json, "{\"pitch\":%s,\"pan\":%s,\"roll\":%s}", boolText(invertPitch),
                  boolText(invertPan), boolText(invertRoll));
    return json;
}

void handlePostCamera(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest& request) {
    const std::string& body = request.body;
    {
        // Held over the whole update, so a reader under the same lock sees the fields of one
        // request together with its pending flag.
        std::lock_guard guard(state.cameraLock);
        CameraSample& values = state.cameraValues;
        struct {
            const char* key;
            float* field;
        } lens[] = {{"zoom", &values.zoom},
                    {"focusDistance", &values.focusDistance},
                    {"aperture", &values.aperture},
                    {"blurLevel", &values.blurLevel}};
        for (auto& [key, field] : lens) {
            // A key that was not sent leaves its field alone, so a phone may send just the values
            // that changed.
            if (!jsonHasKey(body, key)) continue;
            std::string text = jsonField(body, key);
            if (text.empty() || namesNonFinite(text)) continue;
            // NaN, infinity and values past float's range keep the previous value.
            float value = static_cast<float>(lmv_platform::classicStrtod(text));
            // Tested after narrowing to float: 1e39 is finite as a double but not as a float, and
            // would pass an earlier test.
            if (std::isfinite(value)) *field = value;
        }
        if (jsonHasKey(body, "dof")) values.dof = jsonBool(body, "dof", values.dof);
        copyText(values.deviceName, jsonField(body, "deviceName"));
        copyText(values.source, request.peer);
        // Raised for each request that gets here, even if no lens value was accepted.
        state.cameraPending = true;
    }
    sendAll(socket, kOkAnswer);
}

void handlePostRegister(MJPEGServer::Impl& state, SocketHandle socket,
                        const PhoneRequest& request) {
    const std::string& body = request.body;
    std::string deviceName = jsonField(body, "deviceName");
    std::string cameraName = jsonField(body, "cameraName");
    // Without a deviceName nothing is stored or queued, yet the phone still gets the same ok
    // answer.
    if (!deviceName.empty()) {
        const std::string& peer = request.peer;
        logLine("[LMV] Register from ip=%s deviceName=\"%s\" cameraName=\"%s\"", peer.c_str(),
                deviceName.c_str(), cameraName.c_str());
        if (!peer.empty()) {
            std::lock_guard guard(state.clientsLock);
            // Stashed by address whether or not a client is connected yet; a later registration
            // from the same address replaces this one.
            state.pendingRegisters[peer] = {deviceName, cameraName};
            // Finds the first client with this address; further clients from the same address keep
            // their name and camera.
            auto client = std::find_if(state.clients.begin(), state.clients.end(),
                                       [&](const ClientInfo& c) { return peer == c.ip; });
            if (client != state.clients.end()) {
                copyText(client->name, deviceName);
                copyText(client->camera, cameraName);
                client->allowed = true;
                logLine(
                    "[LMV] Register: ip=%s fd=%d name=\"%s\" camera=\"%s\" "
                    "(auto-allowed, stashed)",
                    peer.c_str(), client->fd, client->name,
                    client->camera[0] ? client->camera : "(auto)");
            } else {
                logLine("[LMV] Register pending ip=%s name=\"%s\" camera=\"%s\" (no MJPEG yet)",
                        peer.c_str(), deviceName.c_str(), cameraName.c_str());
            }
        }
        // clientsLock was released at the end of the block above, so the two locks are not held
        // together here. The registration is queued even when the peer address is empty.
        std::lock_guard guard(state.registrationLock);
        state.queueRegistrationLocked(request.peer, deviceName, cameraName);
    }
    sendAll(socket, kOkTrueAnswer);
}

void handleGetCameras(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest&) {
    // Called before cameraNamesLock is taken; waiting with it held would shut out a thread that
    // wants to write the list.
    state.waitForPublications(kPublicationWaitMs);
    std::vector<std::string> names;
    {
        std::lock_guard guard(state.cameraNamesLock);
        names = state.cameraNames;
    }
    std::string body = "{\"cameras\":[";
    for (size_t i = 0; i < names.size(); ++i) {
        // The comma goes before every name but the first, so an empty list gives {"cameras":[]}.
        if (i) body += ',';
        // A layer name may hold anything: escaped fully, so one odd name cannot make the
        // whole list unreadable.
        body += jsonQuote(lmv_platform::validUtf8(names[i]));
    }
    body += "]}";
    logLine("[LMV HTTP] GET /cameras -> %zu camera(s)", names.size());
    char header[256];
    std::snprintf(header, sizeof header, kCamerasHeader, static_cast<int>(body.size()));
    // One send: with TCP_NODELAY, header and body would otherwise leave as two segments.
    sendAll(socket, header + body);
}

void handleGetTimeline(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest&) {
    state.waitForPublications(kPublicationWaitMs);
    TimelineState timeline;
    {
        std::lock_guard guard(state.timelineLock);
        // Copied as a whole, so time, duration and playing belong to the same moment.
        timeline = state.timeline;
    }
    // Numbers with a '.' whatever the host's locale.
    std::string text = "{\"currentTime\":" + lmv_platform::classicFixed(timeline.currentTime, 6) +
                       ",\"duration\":" + lmv_platform::classicFixed(timeline.duration, 6) +
                       ",\"fps\":" + lmv_platform::classicFixed(timeline.fps, 2) +
                       ",\"playing\":" + boolText(timeline.playing) + "}";
    // A value too large for the old fixed buffer is cut as it always was; the header then
    // states what is actually sent.
    constexpr size_t kMostBody = 255;
    // Everyday bodies are far shorter: time 1.5, duration 10, 25 fps and playing give 72
    // characters.
    if (text.size() > kMostBody) text.resize(kMostBody);
    const char* body = text.c_str();
    int length = static_cast<int>(text.size());
    // fetch_add returns the count before adding, so the first answer is logged, then the 51st, the
    // 101st and so on.
    if (timelineAnswers.fetch_add(1) % kTimelineLogEvery == 0)
        logLine("[LMV HTTP] GET /timeline -> %s", body);
    char header[256];
    std::snprintf(header, sizeof header, kTimelineHeader, length);
    sendAll(socket, std::string(header) + std::string(body, static_cast<size_t>(length)));
}

void handlePostTimeline(MJPEGServer::Impl& state, SocketHandle socket,
                        const PhoneRequest& request) {
    const std::string& body = request.body;
    logLine("[LMV HTTP] POST /timeline body=%s", body.c_str());
    std::string action = jsonField(body, "action");
    if (!action.empty()) {
        static const struct {
            const char* name;
            int32_t code;
        } kActions[] = {{"seek", kTimelineSeek},         {"play", kTimelinePlay},
                        {"pause", kTimelinePause},       {"stepForward", kTimelineStepForward},
                        {"stepBack", kTimelineStepBack}, {"goToStart", kTimelineGoToStart},
                        {"goToEnd", kTimelineGoToEnd}};
        // Code, time and pending flag change under one lock. There is a single slot, not a queue:
        // a new command overwrites one that has not been collected yet.
        std::lock_guard guard(state.actionLock);
        for (const auto& known : kActions) {
            if (action != known.name) continue;
            state.action.code = known.code;
            // Only seek writes the time, with 0 as the fallback passed to jsonNumber. Play, pause
            // and the others leave the time of the last seek in place.
            if (known.code == kTimelineSeek) state.action.time = jsonNumber(body, "time", 0);
        }
        // Also for an unknown action: the previous command is delivered again.
        state.actionPending = true;
    }
    sendAll(socket, kOkAnswer);
}

void handlePostRecord(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest& request) {
    const std::string& body = request.body;
    logLine("[LMV HTTP] POST /record body=%s", body.c_str());
    std::string mode = jsonField(body, "mode");
    if (!mode.empty()) {
        // An unknown mode matches none of the three tests: recordCommand keeps its value and the
        // pending flag is still raised. An empty or absent mode changes nothing.
        std::lock_guard guard(state.recordLock);
        if (mode == "single") state.recordCommand = kRecordSingle;
        if (mode == "start") state.recordCommand = kRecordStart;
        if (mode == "stop") state.recordCommand = kRecordStop;
        state.recordPending = true;
    }
    sendAll(socket, kOkAnswer);
}

void handleGetInvert(MJPEGServer::Impl&, SocketHandle socket, const PhoneRequest& request) {
    // Only the request line is searched for a query, so a '?' in a header or body cannot change
    // the flags.
    std::string json = invertFlagsJson(std::string(queryOf(firstLine(request.text))));
    char answer[320];
    std::snprintf(answer, sizeof answer, kInvertAnswer, static_cast<int>(json.size()),
                  json.c_str());
    sendAll(socket, answer);
}

void handleGetInfo(MJPEGServer::Impl& state, SocketHandle socket, const PhoneRequest& request) {
    int clients;
    {
        std::lock_guard guard(state.clientsLock);
        clients = static_cast<int>(state.clients.size());
    }
    SecurityStore& store = SecurityStore::instance();
    std::string hostId = store.hostId();
    // This is the same question the gate asks for requests that do not look like a browser's. It
    // matters here because the connection loop answers GET /info without the gate, so an unpaired
    // phone can learn that it must pair.
    bool paired = store.isAddressTrusted(request.peer);
    char answer[640];
    std::snprintf(answer, sizeof answer, kInfoAnswer, static_cast<int>(state.port.load()),
                  static_cast<int>(state.controlPort.load()), clients, hostId.c_str(),
                  boolText(paired));
    sendAll(socket, answer);
}

// Has no row in kControlRoutes: the connection loop recognises POST /pair itself, takes a pair
// slot and hands the job over with a null route. It runs before any pairing exists, so it cannot
// stand behind the gate.
void handlePostPair(SocketHandle socket, const PhoneRequest& request) {
    PairRequestFields fields = readPairRequest(request.body);
    PairResult result =
        SecurityStore::instance().pair(request.peer, fields.code, fields.key, fields.deviceName);
    // A key this computer does not know belongs to a pairing that was forgotten here.
    Refusal refusal = result.status != 403  ? Refusal::None
                      : !fields.key.empty() ? Refusal::Forgotten
                                            : Refusal::WrongCode;
    networkArrivals().note(ArrivalKind::Request, request.peer, refusal,
                           lmv_platform::monotonicMilliseconds());
    sendAll(socket, framePairResponse(result));
}
