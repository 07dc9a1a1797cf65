// lumivane-serve: the phone link on its own (phone server, motion receiver, discovery), for
// developing and checking phone apps with no host. It prints the pairing code and one line
// per phone event on standard output, streams a generated test pattern at 30 frames per
// second, publishes a fixed camera list and runs a timeline clock of its own.
//
// Everything runs on the main thread in a loop that polls the server's mailboxes, as the
// host's idle pass does. Ctrl-C or SIGTERM stops it cleanly (goodbyes sent, sockets closed).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "pairing/security_store.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/clock.h"
#include "platform/com.h"
#include "platform/jpeg_encoder.h"
#include "test_pattern.h"
#include "timeline_clock.h"

namespace {

constexpr uint16_t kDefaultPort = LMV_PHONE_SERVER_PORT;
constexpr uint16_t kDefaultMotionPort = 8255;
constexpr int kFrameIntervalMs = 33;  // 30 frames per second
constexpr int kPollIntervalMs = 5;
constexpr int kMotionSummaryMs = 1000;
constexpr int kFrameWidth = 480, kFrameHeight = 270;

std::atomic<bool> stopping{false};
void onSignal(int) {
    stopping = true;
}

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

void onPaired(const std::string& device, const std::string& peer, bool byKey) {
    say("%s: %s (%s)", byKey ? "authorized by key" : "paired", device.c_str(), peer.c_str());
}

struct Options {
    uint16_t port = kDefaultPort;
    uint16_t motionPort = kDefaultMotionPort;
};

bool parseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto number = [&](uint16_t* out) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (*end || value < 0 || value > 65535) return false;
            *out = static_cast<uint16_t>(value);
            return true;
        };
        if (arg == "--port" && number(&options->port)) continue;
        if (arg == "--motion-port" && number(&options->motionPort)) continue;
        bool help = arg == "--help" || arg == "-h";
        if (!help) {
            bool known = arg == "--port" || arg == "--motion-port";
            std::fprintf(stderr,
                         known ? "lumivane-serve: %s takes a port number from 0 to 65535\n"
                               : "lumivane-serve: unknown option %s\n",
                         arg.c_str());
        }
        std::fprintf(help ? stdout : stderr,
                     "usage: lumivane-serve [--port TCP_PORT] [--motion-port UDP_PORT]\n"
                     "  the phone link alone: phones pair, stream a test pattern and send\n"
                     "  motion, lens values and commands, which are printed as they arrive\n"
                     "  defaults: TCP %d (phone server), UDP %d (motion); 0 picks a free port\n",
                     kDefaultPort, kDefaultMotionPort);
        if (help) std::exit(0);
        return false;
    }
    return true;
}

// Phones' events, polled from the server's mailboxes and the motion receiver.
class EventPrinter {
  public:
    EventPrinter(MJPEGServer& server, MotionReceiver* motion) : server_(server), motion_(motion) {}

    void poll(TimelineClock& clock, PatternState& pattern) {
        if (server_.hasRegistration()) {
            Registration r = server_.takeRegistration();
            say("registered: %s camera \"%s\"", r.deviceName, r.cameraName);
        }
        if (server_.hasCameraSample()) {
            CameraSample s = server_.takeCameraSample();
            say("lens: zoom=%.2f focusDistance=%.2f aperture=%.2f blurLevel=%.2f dof=%s device=%s",
                s.zoom, s.focusDistance, s.aperture, s.blurLevel, s.dof ? "on" : "off",
                s.deviceName[0] ? s.deviceName : "(none)");
        }
        if (server_.hasTimelineAction()) {
            TimelineAction a = server_.takeTimelineAction();
            const char* name = clock.apply(a);
            if (a.code == kTimelineSeek)
                say("timeline: seek %.3f", a.time);
            else
                say("timeline: %s", name);
        }
        if (server_.hasRecordCommand()) {
            static const char* const kModes[] = {"none", "single", "start", "stop"};
            int32_t c = server_.takeRecordCommand();
            say("record: %s", c >= 0 && c <= 3 ? kModes[c] : "unknown");
        }
        pollStreams();
        pollMotion(pattern);
    }

  private:
    void pollStreams() {
        std::map<int, ClientInfo> now;
        for (const ClientInfo& c : server_.snapshotClients()) now[c.fd] = c;
        for (const auto& [fd, c] : now)
            if (!streams_.count(fd) || std::strcmp(streams_[fd].ip, c.ip) != 0)
                say("stream opened: %s name=%s camera=%s", c.ip, c.name[0] ? c.name : "(none)",
                    c.camera[0] ? c.camera : "(auto)");
        for (const auto& [fd, c] : streams_)
            if (!now.count(fd) || std::strcmp(now[fd].ip, c.ip) != 0)
                say("stream closed: %s name=%s", c.ip, c.name[0] ? c.name : "(none)");
        streams_ = std::move(now);
    }

    // One line per phone and second at most, plus every reset.
    void pollMotion(PatternState& pattern) {
        if (!motion_ || !motion_->takeUpdated()) return;
        float latest[6];
        motion_->latestValues(latest);
        pattern.pitch = latest[0];
        pattern.pan = latest[1];
        pattern.roll = latest[2];
        uint64_t now = lmv_platform::monotonicMilliseconds();
        for (const std::string& source : motion_->sourceAddresses()) {
            MotionSample sample;
            if (!motion_->takeSourceSample(source, &sample)) continue;
            uint64_t& lastLine = lastMotionLine_[source];
            if (sample.reset) say("motion %s: reset", source.c_str());
            if (!sample.updated || now - lastLine < kMotionSummaryMs) continue;
            const auto& v = sample.values;
            say("motion %s: pitch=%.2f pan=%.2f roll=%.2f x=%.2f y=%.2f z=%.2f", source.c_str(),
                v[0], v[1], v[2], v[3], v[4], v[5]);
            lastLine = now;
        }
    }

    MJPEGServer& server_;
    MotionReceiver* motion_;
    std::map<int, ClientInfo> streams_;
    std::map<std::string, uint64_t> lastMotionLine_;  // source -> when its line was said
};

// Writes the push time into a JPEG comment right after the start marker, so a phone on this
// machine (lumivane-phone stream) can tell how long a frame took to arrive.
void stampFrame(std::span<const uint8_t> jpeg, std::vector<uint8_t>* out) {
    char comment[40];
    int n = std::snprintf(comment, sizeof comment, "lmv-t=%llu",
                          static_cast<unsigned long long>(lmv_platform::monotonicMicroseconds()));
    out->assign(jpeg.begin(), jpeg.begin() + 2);  // SOI
    uint16_t length = static_cast<uint16_t>(n + 2);
    out->insert(out->end(),
                {0xFF, 0xFE, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out->insert(out->end(), comment, comment + n);
    out->insert(out->end(), jpeg.begin() + 2, jpeg.end());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, &options)) return 2;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The JPEG encoder of the Windows build is a COM object made on this thread.
    lmv_platform::initComForThisThread();

    SecurityStore& store = SecurityStore::instance();
    store.setPairListener(onPaired);

    // As the host starts its servers: the phone server, then the motion receiver, whose
    // port becomes the server's control port (advertised by discovery).
    MJPEGServer server;
    uint16_t port = server.start(options.port);
    if (port == 0) {
        std::fprintf(stderr, "lumivane-serve: cannot listen on TCP port %d (in use?)\n",
                     options.port);
        return 1;
    }
    auto motion = std::make_unique<MotionReceiver>();
    uint16_t motionPort = motion->start(options.motionPort);
    if (motionPort != 0) {
        server.setControlPort(motionPort);
    } else {
        std::fprintf(stderr,
                     "lumivane-serve: cannot receive motion on UDP port %d; going on "
                     "without it\n",
                     options.motionPort);
        motion.reset();
    }
    server.setCameraList({"Camera 1", "Phone Camera A", "Phone Camera B"});
    say("Lumivane phone server on TCP %d, motion on UDP %d, host id %s", port, motionPort,
        store.hostId().c_str());

    TimelineClock clock(10.0, 30.0);
    TestPattern pattern(kFrameWidth, kFrameHeight);
    PatternState patternState;
    lmv_platform::JpegEncoder encoder;
    EventPrinter events(server, motion.get());
    std::string shownCode;
    std::vector<uint8_t> stamped;
    uint64_t nextFrame = lmv_platform::monotonicMilliseconds();

    while (!stopping) {
        std::string code = store.currentCode();
        if (code != shownCode) {
            say("Pairing code: %s", code.c_str());
            shownCode = code;
        }
        events.poll(clock, patternState);
        server.setTimelineState(clock.advance(lmv_platform::monotonicMilliseconds() / 1000.0));
        uint64_t now = lmv_platform::monotonicMilliseconds();
        if (now >= nextFrame) {
            nextFrame += kFrameIntervalMs;
            if (nextFrame < now) nextFrame = now + kFrameIntervalMs;  // fell behind: no burst
            ++patternState.frame;
            if (server.clientCount() > 0) {
                const auto& rows = pattern.draw(patternState);
                auto jpeg = encoder.encodeArgb(pattern.width(), pattern.height(),
                                               pattern.rowStride(), rows.data());
                if (!jpeg.empty()) {
                    stampFrame(jpeg, &stamped);
                    server.pushFrame(stamped.data(), stamped.size());
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollIntervalMs));
    }
    say("stopping");
    if (motion) motion->stop();
    server.stop();
    store.setPairListener(nullptr);
    return 0;
}
