// Motion datagrams, the stream, and the two together: a hand-held take.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "frame_saver.h"
#include "hand_held_path.h"
#include "impaired_link.h"
#include "mjpeg_reader.h"
#include "phone_link/latency_window.h"
#include "phone_link/motion_trailer.h"
#include "phone_session.h"
#include "platform/clock.h"
#include "platform/net.h"

namespace {

using Clock = std::chrono::steady_clock;

// The options that make a bad network, shared by the commands that send motion.
const std::initializer_list<OptionSpec> kNetworkOptions = {
    {"--drop", ValueKind::Percent}, {"--reorder", ValueKind::Percent},
    {"--delay", ValueKind::Millis}, {"--jitter", ValueKind::Millis},
    {"--seed", ValueKind::Count},   {"--unnumbered", ValueKind::Flag}};

// Puts the command's own options first, then the shared ones, in one list for parse.
std::vector<OptionSpec> withNetworkOptions(std::initializer_list<OptionSpec> own) {
    std::vector<OptionSpec> all(own);
    all.insert(all.end(), kNetworkOptions.begin(), kNetworkOptions.end());
    return all;
}

// An option left out counts as zero, which asks for no impairment. The seed falls back to a fixed
// 1, not to a random value.
Impairment impairmentOf(const Context& c) {
    Impairment i;
    i.dropPercent = c.number("--drop", 0);
    i.reorderPercent = c.number("--reorder", 0);
    i.delayMs = c.number("--delay", 0);
    i.jitterMs = c.number("--jitter", 0);
    i.seed = static_cast<uint32_t>(c.number("--seed", 1));
    return i;
}

// The phone's datagram socket to the server's motion port. Datagrams are numbered and
// stamped with the phone's clock (unless asked not to), and go through a bad network when
// one is asked for.
class MotionSender {
  public:
    // The link's callback sends through socket_, so the link has to go first. Left to the
    // automatic member cleanup, it would be destroyed only after this body had closed the socket.
    ~MotionSender() {
        link_.reset();  // what it still holds goes out before the socket closes
        if (socket_ >= 0) lmv_platform::closeSocket(socket_);
    }
    bool open(const Context& c, std::string* error) {
        if (c.controlPort == 0) {
            *error = "the server reports no motion port";
            return false;
        }
        // The host is tried as IPv4 and then as IPv6. Either one fills in to_, and the result also
        // picks the socket's family below.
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
        numbered_ = !c.has("--unnumbered");
        Impairment impairment = impairmentOf(c);
        // The link exists only when some impairment was asked for; otherwise send() goes straight
        // to the socket and can report its result. The callback keeps this pointer, so the sender
        // must stay where it is while the link lives.
        if (impairment.any())
            link_ = std::make_unique<ImpairedLink>(impairment, [this](const std::string& d) {
                lmv_platform::sendDatagram(socket_, d.data(), d.size(), to_);
            });
        return socket_ >= 0;
    }
    bool numbered() const { return numbered_; }
    // Type 1 with six values, or 2 (reset); little-endian floats. The datagram's number, as
    // the trailer carries it, in `sequence`.
    bool send(uint8_t type, const float v[6], uint32_t* sequence = nullptr) {
        // Sized for the longest form, with the type in byte 0 and the rest zeroed.
        unsigned char d[kMotionDatagramWithTrailerBytes] = {type};
        // Value i starts at byte 1 + 4 * i, so v[2] fills bytes 9 to 12 and the six values end at
        // byte 24. Shifting the bits out one byte at a time gives the same order on any host:
        // 1.0f, bits 0x3F800000, goes out as 00 00 80 3F.
        for (int i = 0; i < 6; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &v[i], 4);
            for (int b = 0; b < 4; ++b)
                d[1 + 4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
        size_t size = kMotionTrailerOffset;  // the datagram every receiver reads
        // The number is used up before the link decides the datagram's fate, so a drop leaves a
        // gap: if 5 is lost, 4 is followed by 6. Without numbering, `sequence` is left untouched
        // and callers must not rely on it.
        if (numbered_) {
            if (sequence) *sequence = next_;
            writeMotionTrailer(d, {next_++, lmv_platform::monotonicMicroseconds()});
            size = sizeof d;
        }
        std::string datagram(reinterpret_cast<const char*>(d), size);
        if (link_) {
            link_->offer(datagram);  // a dropped one was "sent" as far as the phone knows
            return true;
        }
        return lmv_platform::sendDatagram(socket_, d, size, to_) == static_cast<long>(size);
    }

  private:
    int socket_ = -1;
    lmv_platform::SocketAddress to_;
    bool numbered_ = true;
    uint32_t next_ = 0;
    std::unique_ptr<ImpairedLink> link_;
};

// Gives the moment `seconds` after begin, in the clock's own ticks. Callers count from the start
// of the run and not from the previous send, so small delays do not add up.
Clock::time_point at(Clock::time_point begin, double seconds) {
    return begin +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

int commandMotion(Context& c) {
    if (std::string e = c.parse(withNetworkOptions({{"--rate", ValueKind::Rate},
                                                    {"--seconds", ValueKind::Seconds},
                                                    {"--path", ValueKind::Text},
                                                    {"--reset", ValueKind::Flag}}),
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
    // A reset is sent alone: the command returns here, and the rate, the duration and the path
    // play no part.
    if (c.has("--reset")) {
        float zero[6] = {};
        if (!sender.send(2, zero)) return fail("cannot send the reset");
        std::printf("reset sent to %s:%d\n", c.server.host.c_str(), c.controlPort);
        return 0;
    }
    // The floor of 1 also keeps the division by rate below from dividing by zero.
    double rate = std::max(1.0, c.number("--rate", 60));
    double seconds = c.number("--seconds", 2);
    auto begin = Clock::now();
    int sent = 0;
    // The end time itself is left out: 60 a second for 2 seconds runs i from 0 to 119 and sends
    // 120 poses. If the loop falls behind, sleep_until returns at once and the late poses go out
    // back to back until it has caught up.
    for (int i = 0; !interrupted; ++i) {
        double t = i / rate;
        if (t >= seconds) break;
        std::this_thread::sleep_until(at(begin, t));
        // A slow orbit: pan sweeps, pitch nods, the position circles.
        float v[6] = {0, 0, 0, 0, 0, 0};
        if (path == "circle") {
            // One full turn takes 4 seconds, so the default 2 seconds covers half of it. At t = 1
            // the angle is a quarter turn, which gives v[1] = 30, v[2] = -5, v[5] = 100 and about
            // zero in v[0] and v[3]. v[4] stays zero throughout; the still path sends six zeros at
            // the same rate.
            double a = 2 * std::numbers::pi * t / 4;
            v[0] = static_cast<float>(10 * std::sin(2 * a));
            v[1] = static_cast<float>(30 * std::sin(a));
            v[2] = static_cast<float>(5 * std::sin(3 * a));
            v[3] = static_cast<float>(100 * std::cos(a));
            v[5] = static_cast<float>(100 * std::sin(a));
        }
        // Adds 1 for a true result. With an impaired link each pose offered counts, including
        // those it drops.
        sent += sender.send(1, v);
    }
    if (interrupted) return interruptedExit();
    std::printf("sent %d motion datagrams to %s:%d over %.1f s\n", sent, c.server.host.c_str(),
                c.controlPort, seconds);
    return 0;
}

namespace {

// A stream connection under this phone's name, past the answer's header.
struct PhoneStream {
    // Stays -1 until open() connects. The destructor closes it, so the failure paths in open()
    // after that point can simply return.
    int socket = -1;
    std::unique_ptr<MjpegReader> reader;
    ~PhoneStream() {
        if (socket >= 0) lmv_platform::closeSocket(socket);
    }
    // `numberedFrames`: ask for each part to name the newest motion it shows.
    bool open(const Context& c, const std::string& camera, std::string* error,
              bool numberedFrames = false) {
        socket = connectTcp(c.server, 5000, error);
        if (socket < 0) return false;
        // The camera and the motion numbers are added to the query only when wanted. The empty
        // line at the end closes the request's header.
        std::string request = "GET /stream?deviceName=" + urlEncode(c.deviceName) +
                              (camera.empty() ? "" : "&cameraName=" + urlEncode(camera)) +
                              (numberedFrames ? "&motionSequence=1" : "") +
                              " HTTP/1.1\r\nHost: " + c.server.host + "\r\n\r\n";
        lmv_platform::sendBytes(socket, request.data(), request.size());
        reader = std::make_unique<MjpegReader>(socket);
        std::string header;
        // Reading the answer's header here leaves the reader at the first part, ready for
        // nextFrame(). If the stream is refused, what was read goes into the error text.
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
    // With --frames alone there is no time limit, and with neither option the run lasts 5 seconds.
    // With both, whichever limit is reached first ends it.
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
        // Zero turns a limit off. Both are checked between frames, so a run ends at the first
        // frame boundary past its time.
        if ((frames > 0 && received >= frames) || (seconds > 0 && elapsed >= seconds)) break;
        if (!stream.reader->nextFrame(&jpeg)) {
            serverGone = true;
            break;
        }
        // Taken before the frame is saved, so that time spent writing it does not count as
        // latency.
        uint64_t arrived = lmv_platform::monotonicMicroseconds();
        ++received;
        bytes += jpeg.size();
        // A zero timestamp means there is nothing to measure. One later than the arrival is
        // skipped because the unsigned subtraction would wrap to a huge value. Both are in
        // microseconds: pushed at 1000000 and arrived at 1012500 gives 12.5 ms. The difference
        // means something only if both stamps come from the same clock.
        if (uint64_t pushed = frameTimestamp(jpeg); pushed && arrived >= pushed)
            latenciesMs.push_back((arrived - pushed) / 1000.0);
        if (!saver.save(jpeg, &error)) return fail(error);
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("frames=%d seconds=%.2f fps=%.1f bytes=%zu", received, elapsed,
                elapsed > 0 ? received / elapsed : 0.0, bytes);
    // percentileOfSorted needs the values in ascending order.
    std::sort(latenciesMs.begin(), latenciesMs.end());
    if (!latenciesMs.empty())
        std::printf(" latency_ms_p50=%.3f latency_ms_p99=%.3f", percentileOfSorted(latenciesMs, 50),
                    percentileOfSorted(latenciesMs, 99));
    std::printf("\n");
    // The saver is given the measured rate: 100 frames in 4 seconds passes 25. The 30 stands in
    // only when no time has passed.
    if (std::string note = saver.finish(elapsed > 0 ? received / elapsed : 30); !note.empty())
        std::printf("saved %s\n", note.c_str());
    // The summary and the saver's finish come before these exits, so a run cut short still reports
    // and keeps what it received. An interruption takes precedence over a stream that the server
    // closed.
    if (interrupted) return interruptedExit();
    if (serverGone)
        return fail("the server closed the stream after " + std::to_string(received) + " frames");
    if (received == 0) return fail("the stream delivered no frame");
    return 0;
}

// Pose to frame on the phone's own clock: from sending a numbered pose to receiving the first
// frame that names it (or a later one) as the newest motion it shows.
class PoseClock {
  public:
    // Called from the motion thread while shown() runs on the frame thread, hence the lock. The
    // map is ordered by number, so the entry dropped when it is full is the lowest, which is the
    // oldest pose. At 240 poses a second, 100000 entries last about 416 seconds.
    void sent(uint32_t sequence, uint64_t atMicros) {
        std::lock_guard guard(lock_);
        if (sentAt_.size() >= kMostKept) sentAt_.erase(sentAt_.begin());
        sentAt_[sequence] = atMicros;
    }
    void shown(uint32_t sequence, uint64_t atMicros) {
        std::lock_guard guard(lock_);
        // Frames naming 7, 7, 9 and 8 give delays for 7 and 9 only. anyShown_ is needed because 0
        // is a real number: without it, a first frame naming 0 would look like a repeat.
        if (anyShown_ && sequence <= lastShown_) return;  // shown before: not a first showing
        anyShown_ = true;
        lastShown_ = sequence;
        auto sentAt = sentAt_.find(sequence);
        // A number that was never recorded, such as the opening reset's, adds no delay, though it
        // has already moved lastShown_ on.
        if (sentAt != sentAt_.end() && atMicros >= sentAt->second)
            delaysMs_.push_back((atMicros - sentAt->second) / 1000.0);
    }
    std::string summary() {
        std::lock_guard guard(lock_);
        if (delaysMs_.empty()) return "pose to frame: no frame named the pose it shows";
        // Sorts the stored delays in place, so their order of arrival is lost; the percentiles
        // need them ascending.
        std::sort(delaysMs_.begin(), delaysMs_.end());
        char text[128];
        std::snprintf(text, sizeof text, "pose to frame: p50 %.1f ms, p99 %.1f ms over %zu frames",
                      percentileOfSorted(delaysMs_, 50), percentileOfSorted(delaysMs_, 99),
                      delaysMs_.size());
        return text;
    }

  private:
    static constexpr size_t kMostKept = 100'000;
    std::mutex lock_;
    std::map<uint32_t, uint64_t> sentAt_;
    bool anyShown_ = false;
    uint32_t lastShown_ = 0;
    std::vector<double> delaysMs_;
};

// A take: the phone streams while it moves along a hand-held path, as a person filming
// with it does; what it saw can be kept.
int commandMove(Context& c) {
    if (std::string e = c.parse(withNetworkOptions({{"--path", ValueKind::Text},
                                                    {"--seconds", ValueKind::Seconds},
                                                    {"--rate", ValueKind::Rate},
                                                    {"--save", ValueKind::Text},
                                                    {"--camera", ValueKind::Text}}),
                                0);
        !e.empty())
        return usage(e);
    std::string path = c.text("--path", "orbit");
    if (!isHandHeldPath(path))
        return usage("move --path takes orbit, pan or push, not '" + path + "'");
    if (int rc = authorize(c)) return rc;
    std::string saveDir = c.text("--save"), camera = c.text("--camera");
    double seconds = c.number("--seconds", 5);
    // Keeps the rate between 1 and 240: 0 becomes 1 and 1000 becomes 240.
    double rate = std::clamp(c.number("--rate", 60), 1.0, 240.0);
    std::string error;
    MotionSender sender;
    if (!sender.open(c, &error)) return fail(error);
    // Every take starts from the camera's resting aim, at the composition's centre: the
    // paths begin there, so the subject is in frame from the first frame on.
    const float rest[6] = {};
    // When datagrams are numbered, this one takes number 0, so the first pose of the path is 1.
    if (!sender.send(2, rest)) return fail("cannot send the reset");
    PhoneStream stream;
    // With --unnumbered the server is not asked to name poses, as there would be no numbers to
    // match them with.
    if (!stream.open(c, camera, &error, sender.numbered())) return fail(error);

    // Motion goes out on its own thread at the rate asked, whatever the frames do. Each
    // numbered pose's send time is kept, to time it to the first frame that names it.
    std::atomic<bool> done{false};
    PoseClock poses;
    auto begin = Clock::now();
    // The thread uses this function's locals by reference, so every way out from here on must set
    // done and join it first. Returning with the thread still joinable would end the program.
    std::thread mover([&] {
        for (int i = 0; !done && !interrupted; ++i) {
            double t = i / rate;
            // Unlike the loop in commandMotion, this lets t equal seconds through, so the path's
            // last pose can go out if done is not set before it.
            if (t > seconds) break;
            std::this_thread::sleep_until(at(begin, t));
            std::array<float, 6> v = handHeldPath(path, t, seconds);
            uint32_t sequence = 0;
            // Read before the send, so the measured delay includes the send itself and any wait
            // that the impaired link adds.
            uint64_t sentAt = lmv_platform::monotonicMicroseconds();
            if (sender.send(1, v.data(), &sequence) && sender.numbered())
                poses.sent(sequence, sentAt);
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
        // Progress goes to stderr, apart from the results on stdout, and at most one line is
        // printed per frame.
        if (elapsed >= nextProgress) {
            std::fprintf(stderr, "move: %.0f of %.0f s, %d frames\n", elapsed, seconds, received);
            nextProgress += 1;
        }
        std::string partHeaders;
        if (!stream.reader->nextFrame(&jpeg, &partHeaders)) {
            serverGone = true;
            break;
        }
        ++received;
        // `shown` holds a value only if the part names a pose; other parts still count as frames
        // but add no timing.
        if (uint32_t shown; partMotionSequence(partHeaders, &shown))
            poses.shown(shown, lmv_platform::monotonicMicroseconds());
        if (!saver.save(jpeg, &error)) {
            done = true;
            mover.join();
            return fail(error);
        }
    }
    // Setting done before the join stops the motion early when the stream ends first; otherwise
    // the join would wait out the rest of the take. A sleeping mover still wakes and sends its
    // pose before it sees the flag, so the wait can last one interval, up to a second at the
    // lowest rate.
    done = true;
    mover.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("moved along the %s path for %.1f s; %d frames (%.1f fps)\n", path.c_str(), elapsed,
                received, elapsed > 0 ? received / elapsed : 0.0);
    // Printed after the join, so every pose that was sent has been recorded by now.
    std::printf("%s\n", poses.summary().c_str());
    if (std::string note = saver.finish(elapsed > 0 ? received / elapsed : 30); !note.empty())
        std::printf("saved %s\n", note.c_str());
    if (interrupted) return interruptedExit();
    if (serverGone)
        return fail("the server closed the stream after " + std::to_string(received) + " frames");
    return 0;
}
