// Motion datagrams, the stream, and the two together: a hand-held take.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "frame_saver.h"
#include "hand_held_path.h"
#include "mjpeg_reader.h"
#include "phone_session.h"
#include "platform/clock.h"
#include "platform/net.h"

namespace {

using Clock = std::chrono::steady_clock;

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

}  // namespace

int commandMotion(Context& c) {
    if (std::string e = c.parse({{"--rate", ValueKind::Rate},
                                 {"--seconds", ValueKind::Seconds},
                                 {"--path", ValueKind::Text},
                                 {"--reset", ValueKind::Flag}},
                                0);
        !e.empty())
        return usage(e);
    std::string path = c.text("--path", "circle");
    if (path != "circle" && path != "still")
        return usage("motion --path takes circle or still, not '" + path + "'");
    if (int rc = authorize(c)) return rc;
    MotionSender sender;
    std::string error;
    if (!sender.open(c, &error)) return fail(error);
    if (c.has("--reset")) {
        float zero[6] = {};
        if (!sender.send(2, zero)) return fail("cannot send the reset");
        std::printf("reset sent to %s:%d\n", c.server.host.c_str(), c.controlPort);
        return 0;
    }
    double rate = std::max(1.0, c.number("--rate", 60));
    double seconds = c.number("--seconds", 2);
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

namespace {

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

}  // namespace

int commandStream(Context& c) {
    if (std::string e = c.parse({{"--frames", ValueKind::Count},
                                 {"--seconds", ValueKind::Seconds},
                                 {"--save", ValueKind::Text},
                                 {"--camera", ValueKind::Text}},
                                0);
        !e.empty())
        return usage(e);
    if (int rc = authorize(c)) return rc;
    int frames = static_cast<int>(c.number("--frames", 0));
    double seconds = c.number("--seconds", frames > 0 ? 0 : 5);
    std::string saveDir = c.text("--save"), camera = c.text("--camera");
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
    if (std::string e = c.parse({{"--path", ValueKind::Text},
                                 {"--seconds", ValueKind::Seconds},
                                 {"--rate", ValueKind::Rate},
                                 {"--save", ValueKind::Text},
                                 {"--camera", ValueKind::Text}},
                                0);
        !e.empty())
        return usage(e);
    std::string path = c.text("--path", "orbit");
    if (!isHandHeldPath(path))
        return usage("move --path takes orbit, pan or push, not '" + path + "'");
    if (int rc = authorize(c)) return rc;
    std::string saveDir = c.text("--save"), camera = c.text("--camera");
    double seconds = c.number("--seconds", 5);
    double rate = std::clamp(c.number("--rate", 60), 1.0, 240.0);
    std::string error;
    MotionSender sender;
    if (!sender.open(c, &error)) return fail(error);
    // Every take starts from the camera's resting aim, at the composition's centre: the
    // paths begin there, so the subject is in frame from the first frame on.
    const float rest[6] = {};
    if (!sender.send(2, rest)) return fail("cannot send the reset");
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
