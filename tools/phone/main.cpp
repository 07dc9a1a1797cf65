// lumivane-phone: a phone simulator. It finds the computer by mDNS, pairs with a code and
// keeps its key, and then does what the phone app does: register, watch the stream, send
// motion, lens values and timeline and record commands. Before anything else it presents
// its stored key, as phones must after every server start.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "frame_saver.h"
#include "hand_held_path.h"
#include "http_request.h"
#include "key_store.h"
#include "mdns_browse.h"
#include "mjpeg_reader.h"
#include "pairing/json.h"
#include "platform/clock.h"
#include "platform/net.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kUsage[] =
    "usage: lumivane-phone [--server ADDRESS[:PORT]] [--source ADDRESS] [--name DEVICE] COMMAND "
    "[ARGS]\n"
    "commands:\n"
    "  discover [--seconds S]               find Lumivane computers (mDNS)\n"
    "  pair --code NNNN                     pair with the code shown in the panel\n"
    "  info                                 what the server says about itself\n"
    "  register [--camera NAME]             announce this phone and the camera it wants\n"
    "  cameras                              the composition's camera names\n"
    "  stream [--frames N] [--seconds S] [--save DIR] [--camera NAME]\n"
    "                                       watch the stream; reports frame rate and latency\n"
    "  motion [--rate HZ] [--seconds S] [--path circle|still] | motion --reset\n"
    "  move [--path orbit|pan|push] [--seconds S] [--rate HZ] [--save DIR] [--camera NAME]\n"
    "                                       stream while moving along a hand-held path;\n"
    "                                       --save keeps the frames (and take.mp4 with ffmpeg)\n"
    "  lens [--zoom Z] [--focus F] [--aperture A] [--blur B] [--dof on|off]\n"
    "  timeline [play|pause|seek SECONDS|stepForward|stepBack|goToStart|goToEnd]\n"
    "  record single|start|stop\n"
    "  invert [pitch] [pan] [roll]            set which axes are inverted\n"
    "Without --server the first computer found by mDNS is used. Exit status 0 on success,\n"
    "1 when the server refuses, cannot be found or reached, or goes away mid-stream, 2 for a\n"
    "usage error, 130 after Ctrl-C.\n";

struct Context {
    ServerAddress server;
    bool serverGiven = false;
    std::string deviceName = "lumivane-phone";
    std::vector<std::string> args;  // after the command
    uint16_t controlPort = 0;
    std::string hostId;
};

// Set by Ctrl-C: long commands stop where they are, keep what they saved and exit 130.
std::atomic<bool> interrupted{false};
void onInterrupt(int) {
    interrupted = true;
}
int interruptedExit() {
    std::fprintf(stderr, "lumivane-phone: interrupted\n");
    return 130;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "lumivane-phone: %s\n", message.c_str());
    return 1;
}

int usage(const std::string& message) {
    std::fprintf(stderr, "lumivane-phone: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// "--flag value" lookups among the command's arguments.
bool option(const Context& c, const std::string& name, std::string* value) {
    auto it = std::find(c.args.begin(), c.args.end(), name);
    if (it == c.args.end() || it + 1 == c.args.end()) return false;
    *value = *(it + 1);
    return true;
}
bool flag(const Context& c, const std::string& name) {
    return std::find(c.args.begin(), c.args.end(), name) != c.args.end();
}
double numberOption(const Context& c, const std::string& name, double fallback) {
    std::string text;
    if (!option(c, name, &text)) return fallback;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' ? value : fallback;
}

std::string urlEncode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

bool parseServer(const std::string& text, ServerAddress* out) {
    // [v6]:port, v4:port, or a bare address.
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string::npos) return false;
        out->host = text.substr(1, close - 1);
        if (close + 1 < text.size())
            out->port = static_cast<uint16_t>(std::atoi(text.c_str() + close + 2));
        return true;
    }
    size_t colon = text.find(':');
    if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        out->host = text.substr(0, colon);
        out->port = static_cast<uint16_t>(std::atoi(text.c_str() + colon + 1));
    } else {
        out->host = text;
    }
    return !out->host.empty();
}

// Finds the server by mDNS unless one was named.
int locateServer(Context& c) {
    if (c.serverGiven) return 0;
    std::string error;
    auto found = browseLumivane("", 1500, &error);
    if (!error.empty()) return fail("discovery failed: " + error);
    auto usable = std::find_if(found.begin(), found.end(),
                               [](const FoundService& f) { return !f.address.empty() && f.port; });
    if (usable == found.end())
        return fail("no Lumivane computer found on this network (name one with --server)");
    c.server.host = usable->address;
    c.server.port = usable->port;
    return 0;
}

JsonValue parseBody(const HttpAnswer& a) {
    JsonValue v;
    parseJsonDocument(a.body, v);
    return v;
}

std::string text(const JsonValue& v, const char* member) {
    const JsonValue* m = v.find(member);
    return m && m->kind == JsonValue::String ? m->text : "";
}

// GET /info, then the key for this computer, as the contract for phones says.
int authorize(Context& c) {
    if (int rc = locateServer(c)) return rc;
    HttpAnswer info = httpRequest(c.server, "GET", "/info");
    if (!info.ok) return fail(info.error);
    JsonValue v = parseBody(info);
    if (text(v, "service") != "lumivane") return fail("that server is not a Lumivane server");
    c.hostId = text(v, "hostId");
    if (const JsonValue* p = v.find("controlPort"); p && p->kind == JsonValue::Number)
        c.controlPort = static_cast<uint16_t>(p->number);
    KeyStore keys;
    std::string key = keys.keyFor(c.hostId);
    if (key.empty()) {
        const JsonValue* paired = v.find("paired");
        if (paired && paired->boolean) return 0;  // a local phone needs no key
        return fail("this phone is not paired with " + c.server.host +
                    ": run 'lumivane-phone pair --code NNNN' with the code shown in the panel");
    }
    HttpAnswer answer = httpRequest(
        c.server, "POST", "/pair",
        "{\"key\":" + jsonQuote(key) + ",\"deviceName\":" + jsonQuote(c.deviceName) + "}");
    if (!answer.ok) return fail(answer.error);
    JsonValue reply = parseBody(answer);
    if (answer.status == 200) return 0;
    if (text(reply, "error") == "key") {
        std::string error;
        keys.forget(c.hostId, &error);
        return fail("this phone was forgotten by the computer; pair again with the code");
    }
    return fail("the computer refused the key: " + text(reply, "message"));
}

int commandDiscover(Context& c) {
    std::string error;
    int ms = static_cast<int>(numberOption(c, "--seconds", 2) * 1000);
    auto found = browseLumivane(c.serverGiven ? c.server.host : "", ms, &error);
    if (!error.empty()) return fail(error);
    for (const FoundService& f : found)
        std::printf("%s\t%s:%d\tcontrolPort=%s\thost=%s\n", f.instance.c_str(), f.address.c_str(),
                    f.port, f.controlPort.empty() ? "-" : f.controlPort.c_str(), f.host.c_str());
    if (found.empty()) return fail("no Lumivane computer answered");
    return 0;
}

int commandPair(Context& c) {
    std::string code;
    if (!option(c, "--code", &code)) return usage("pair needs --code NNNN");
    if (int rc = locateServer(c)) return rc;
    HttpAnswer info = httpRequest(c.server, "GET", "/info");
    if (!info.ok) return fail(info.error);
    std::string hostId = text(parseBody(info), "hostId");
    HttpAnswer answer = httpRequest(
        c.server, "POST", "/pair",
        "{\"code\":" + jsonQuote(code) + ",\"deviceName\":" + jsonQuote(c.deviceName) + "}");
    if (!answer.ok) return fail(answer.error);
    JsonValue reply = parseBody(answer);
    std::string key = text(reply, "key");
    if (answer.status != 200 || key.empty()) {
        std::string error = text(reply, "error");
        std::string message = text(reply, "message");
        if (error == "code") return fail("wrong pairing code");
        if (error == "wait") return fail("too many wrong codes from this phone; wait a minute");
        if (error == "paused")
            return fail(
                "pairing is paused after too many wrong codes; click New code in the panel");
        return fail("pairing failed (" + std::to_string(answer.status) + "): " + message);
    }
    KeyStore keys;
    std::string error;
    if (!keys.store(hostId, key, &error)) return fail(error);
    std::printf("paired with %s (host id %s); key kept in %s\n", c.server.host.c_str(),
                hostId.c_str(), keys.path().string().c_str());
    return 0;
}

int commandInfo(Context& c) {
    if (int rc = authorize(c)) return rc;
    HttpAnswer info = httpRequest(c.server, "GET", "/info");
    if (!info.ok) return fail(info.error);
    std::printf("%s\n", info.body.c_str());
    return 0;
}

int simplePost(Context& c, const std::string& path, const std::string& body) {
    if (int rc = authorize(c)) return rc;
    HttpAnswer a = httpRequest(c.server, "POST", path, body);
    if (!a.ok) return fail(a.error);
    if (a.status != 200) return fail(path + " refused: " + a.body);
    std::printf("%s\n", a.body.c_str());
    return 0;
}

int commandRegister(Context& c) {
    std::string camera;
    option(c, "--camera", &camera);
    return simplePost(c, "/register",
                      "{\"deviceName\":" + jsonQuote(c.deviceName) +
                          ",\"cameraName\":" + jsonQuote(camera) + "}");
}

int commandCameras(Context& c) {
    if (int rc = authorize(c)) return rc;
    HttpAnswer a = httpRequest(c.server, "GET", "/cameras");
    if (!a.ok) return fail(a.error);
    if (a.status != 200) return fail("/cameras refused: " + a.body);
    std::printf("%s\n", a.body.c_str());
    return 0;
}

int commandLens(Context& c) {
    std::string body = "{\"deviceName\":" + jsonQuote(c.deviceName);
    for (auto [flagName, field] : {std::pair{"--zoom", "zoom"},
                                   {"--focus", "focusDistance"},
                                   {"--aperture", "aperture"},
                                   {"--blur", "blurLevel"}}) {
        std::string value;
        if (option(c, flagName, &value)) body += std::string(",\"") + field + "\":" + value;
    }
    std::string dof;
    if (option(c, "--dof", &dof))
        body += std::string(",\"dof\":") + (dof == "on" ? "true" : "false");
    body += "}";
    return simplePost(c, "/camera", body);
}

int commandTimeline(Context& c) {
    if (c.args.empty()) {
        if (int rc = authorize(c)) return rc;
        HttpAnswer a = httpRequest(c.server, "GET", "/timeline");
        if (!a.ok) return fail(a.error);
        if (a.status != 200) return fail("/timeline refused: " + a.body);
        std::printf("%s\n", a.body.c_str());
        return 0;
    }
    std::string body = "{\"action\":" + jsonQuote(c.args[0]);
    if (c.args[0] == "seek") {
        if (c.args.size() < 2) return usage("timeline seek needs SECONDS");
        body += ",\"time\":" + std::to_string(std::atof(c.args[1].c_str()));
    }
    return simplePost(c, "/timeline", body + "}");
}

int commandRecord(Context& c) {
    if (c.args.empty()) return usage("record needs single, start or stop");
    return simplePost(c, "/record", "{\"mode\":" + jsonQuote(c.args[0]) + "}");
}

int commandInvert(Context& c) {
    if (int rc = authorize(c)) return rc;
    std::string query;
    for (const std::string& axis : c.args) query += (query.empty() ? "?" : "&") + axis + "=1";
    if (query.empty()) query = "?none=1";  // an empty query would only report
    HttpAnswer a = httpRequest(c.server, "GET", "/invert" + query);
    if (!a.ok) return fail(a.error);
    std::printf("%s\n", a.body.c_str());
    return 0;
}

// The phone's datagram socket to the server's motion port.
class MotionSender {
  public:
    ~MotionSender() {
        if (socket_ >= 0) lmv_platform::closeSocket(socket_);
    }
    bool open(const Context& c, std::string* error) {
        if (c.controlPort == 0) {
            *error = "the server reports no motion port";
            return false;
        }
        bool v4 = lmv_platform::parseIpv4(c.server.host, &to_, c.controlPort);
        if (!v4 && !lmv_platform::parseIpv6(c.server.host, &to_, c.controlPort)) {
            *error = "bad server address";
            return false;
        }
        socket_ = lmv_platform::openSocket(
            v4 ? lmv_platform::AddressFamily::IPv4 : lmv_platform::AddressFamily::IPv6,
            lmv_platform::SocketType::Datagram);
        lmv_platform::SocketAddress from;
        // A simulated phone at its own address sends its motion from there too.
        if (!c.server.source.empty() && lmv_platform::parseIpv4(c.server.source, &from, 0))
            lmv_platform::bindSocket(socket_, from);
        return socket_ >= 0;
    }
    // Type 1 with six values, or 2 (reset); little-endian floats.
    bool send(uint8_t type, const float v[6]) {
        unsigned char d[25] = {type};
        for (int i = 0; i < 6; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &v[i], 4);
            for (int b = 0; b < 4; ++b)
                d[1 + 4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
        return lmv_platform::sendDatagram(socket_, d, sizeof d, to_) == 25;
    }

  private:
    int socket_ = -1;
    lmv_platform::SocketAddress to_;
};

Clock::time_point at(Clock::time_point begin, double seconds) {
    return begin +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int commandMotion(Context& c) {
    if (int rc = authorize(c)) return rc;
    MotionSender sender;
    std::string error;
    if (!sender.open(c, &error)) return fail(error);
    if (flag(c, "--reset")) {
        float zero[6] = {};
        if (!sender.send(2, zero)) return fail("cannot send the reset");
        std::printf("reset sent to %s:%d\n", c.server.host.c_str(), c.controlPort);
        return 0;
    }
    double rate = std::max(1.0, numberOption(c, "--rate", 60));
    double seconds = numberOption(c, "--seconds", 2);
    std::string path = "circle";
    option(c, "--path", &path);
    auto begin = Clock::now();
    int sent = 0;
    for (int i = 0; !interrupted; ++i) {
        double t = i / rate;
        if (t >= seconds) break;
        std::this_thread::sleep_until(at(begin, t));
        // A slow orbit: pan sweeps, pitch nods, the position circles.
        float v[6] = {0, 0, 0, 0, 0, 0};
        if (path == "circle") {
            double a = 2 * std::numbers::pi * t / 4;
            v[0] = static_cast<float>(10 * std::sin(2 * a));
            v[1] = static_cast<float>(30 * std::sin(a));
            v[2] = static_cast<float>(5 * std::sin(3 * a));
            v[3] = static_cast<float>(100 * std::cos(a));
            v[5] = static_cast<float>(100 * std::sin(a));
        }
        sent += sender.send(1, v);
    }
    if (interrupted) return interruptedExit();
    std::printf("sent %d motion datagrams to %s:%d over %.1f s\n", sent, c.server.host.c_str(),
                c.controlPort, seconds);
    return 0;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(std::ceil(p / 100 * values.size())) - 1;
    return values[std::min(index, values.size() - 1)];
}

// A stream connection under this phone's name, past the answer's header.
struct PhoneStream {
    int socket = -1;
    std::unique_ptr<MjpegReader> reader;
    ~PhoneStream() {
        if (socket >= 0) lmv_platform::closeSocket(socket);
    }
    bool open(const Context& c, const std::string& camera, std::string* error) {
        socket = connectTcp(c.server, 5000, error);
        if (socket < 0) return false;
        std::string request = "GET /stream?deviceName=" + urlEncode(c.deviceName) +
                              (camera.empty() ? "" : "&cameraName=" + urlEncode(camera)) +
                              " HTTP/1.1\r\nHost: " + c.server.host + "\r\n\r\n";
        lmv_platform::sendBytes(socket, request.data(), request.size());
        reader = std::make_unique<MjpegReader>(socket);
        std::string header;
        if (reader->readHeader(&header)) return true;
        *error = "the server did not start a stream: " + header;
        return false;
    }
};

int commandStream(Context& c) {
    if (int rc = authorize(c)) return rc;
    int frames = static_cast<int>(numberOption(c, "--frames", 0));
    double seconds = numberOption(c, "--seconds", frames > 0 ? 0 : 5);
    std::string saveDir, camera;
    option(c, "--save", &saveDir);
    option(c, "--camera", &camera);
    std::string error;
    PhoneStream stream;
    if (!stream.open(c, camera, &error)) return fail(error);
    FrameSaver saver(saveDir);
    std::vector<double> latenciesMs;
    auto begin = Clock::now();
    int received = 0;
    size_t bytes = 0;
    bool serverGone = false;
    std::string jpeg;
    while (!interrupted) {
        double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        if ((frames > 0 && received >= frames) || (seconds > 0 && elapsed >= seconds)) break;
        if (!stream.reader->nextFrame(&jpeg)) {
            serverGone = true;
            break;
        }
        uint64_t arrived = lmv_platform::monotonicMicroseconds();
        ++received;
        bytes += jpeg.size();
        if (uint64_t pushed = frameTimestamp(jpeg); pushed && arrived >= pushed)
            latenciesMs.push_back((arrived - pushed) / 1000.0);
        if (!saver.save(jpeg, &error)) return fail(error);
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("frames=%d seconds=%.2f fps=%.1f bytes=%zu", received, elapsed,
                elapsed > 0 ? received / elapsed : 0.0, bytes);
    if (!latenciesMs.empty())
        std::printf(" latency_ms_p50=%.3f latency_ms_p99=%.3f", percentile(latenciesMs, 50),
                    percentile(latenciesMs, 99));
    std::printf("\n");
    if (std::string note = saver.finish(elapsed > 0 ? received / elapsed : 30); !note.empty())
        std::printf("saved %s\n", note.c_str());
    if (interrupted) return interruptedExit();
    if (serverGone)
        return fail("the server closed the stream after " + std::to_string(received) + " frames");
    if (received == 0) return fail("the stream delivered no frame");
    return 0;
}

// A take: the phone streams while it moves along a hand-held path, as a person filming
// with it does; what it saw can be kept.
int commandMove(Context& c) {
    if (int rc = authorize(c)) return rc;
    std::string path = "orbit", saveDir, camera;
    option(c, "--path", &path);
    if (!isHandHeldPath(path)) return usage("move --path takes orbit, pan or push");
    option(c, "--save", &saveDir);
    option(c, "--camera", &camera);
    double seconds = numberOption(c, "--seconds", 5);
    double rate = std::clamp(numberOption(c, "--rate", 60), 1.0, 240.0);
    std::string error;
    MotionSender sender;
    if (!sender.open(c, &error)) return fail(error);
    PhoneStream stream;
    if (!stream.open(c, camera, &error)) return fail(error);

    // Motion goes out on its own thread at the rate asked, whatever the frames do.
    std::atomic<bool> done{false};
    auto begin = Clock::now();
    std::thread mover([&] {
        for (int i = 0; !done && !interrupted; ++i) {
            double t = i / rate;
            if (t > seconds) break;
            std::this_thread::sleep_until(at(begin, t));
            std::array<float, 6> v = handHeldPath(path, t, seconds);
            sender.send(1, v.data());
        }
    });
    FrameSaver saver(saveDir);
    int received = 0;
    bool serverGone = false;
    double nextProgress = 1;
    std::string jpeg;
    while (!interrupted) {
        double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        if (elapsed >= seconds) break;
        if (elapsed >= nextProgress) {
            std::fprintf(stderr, "move: %.0f of %.0f s, %d frames\n", elapsed, seconds, received);
            nextProgress += 1;
        }
        if (!stream.reader->nextFrame(&jpeg)) {
            serverGone = true;
            break;
        }
        ++received;
        if (!saver.save(jpeg, &error)) {
            done = true;
            mover.join();
            return fail(error);
        }
    }
    done = true;
    mover.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("moved along the %s path for %.1f s; %d frames (%.1f fps)\n", path.c_str(), elapsed,
                received, elapsed > 0 ? received / elapsed : 0.0);
    if (std::string note = saver.finish(elapsed > 0 ? received / elapsed : 30); !note.empty())
        std::printf("saved %s\n", note.c_str());
    if (interrupted) return interruptedExit();
    if (serverGone)
        return fail("the server closed the stream after " + std::to_string(received) + " frames");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Held for the whole run: Windows needs its socket library started before any socket.
    if (!lmv_platform::acquireWinsock()) {
        std::fprintf(stderr, "lumivane-phone: the socket library cannot start\n");
        return 1;
    }
    Context c;
    std::string source;
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--server" && i + 1 < argc) {
            if (!parseServer(argv[++i], &c.server)) return usage("bad --server value");
            c.serverGiven = true;
        } else if (arg == "--source" && i + 1 < argc) {
            source = argv[++i];  // several simulated phones on one machine
        } else if (arg == "--name" && i + 1 < argc) {
            c.deviceName = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        } else {
            break;
        }
    }
    if (i >= argc) return usage("no command given");
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    c.server.source = source;
    std::string command = argv[i];
    c.args.assign(argv + i + 1, argv + argc);
    static const std::map<std::string, int (*)(Context&)> kCommands = {
        {"discover", commandDiscover}, {"pair", commandPair},         {"info", commandInfo},
        {"register", commandRegister}, {"stream", commandStream},     {"motion", commandMotion},
        {"lens", commandLens},         {"timeline", commandTimeline}, {"record", commandRecord},
        {"invert", commandInvert},     {"cameras", commandCameras},   {"move", commandMove}};
    auto it = kCommands.find(command);
    if (it == kCommands.end()) return usage("unknown command: " + command);
    return it->second(c);
}
