// The host's main-thread time for one main pass, stage by stage, with the plug-in inside
// hostsim's suites (in this process) and 1, 4 or 8 phones on loopback addresses of their
// own, streaming (their readers drain every frame): applying motion, camera switching and
// the split view, frame capture (render, encode and send for every phone), and the render,
// encode and send of one frame on their own.
//
// Needs ports 8254 and 8255: run it in a network namespace of its own (bench/host_pass.sh).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/camera_switching.h"
#include "host/frame_capture.h"
#include "host/plugin_state.h"
#include "host/recording.h"
#include "host/services.h"
#include "host/split_view.h"
#include "hostsim/host.h"
#include "hostsim/render/renderer.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/clock.h"
#include "platform/jpeg_encoder.h"
#include "plugin/entry_point.h"
#include "plugin/idle_hook.h"

namespace {

using hostsim::host;

bool waitFor(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// A streaming phone at 127.0.0.N: its stream drained by a thread, its motion socket.
class Phone {
  public:
    explicit Phone(int n) : source_("127.0.0." + std::to_string(n + 2)) {
        stream_ = connectToServer();
        std::string request = "GET /stream?deviceName=Phone" + std::to_string(n) +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        send(stream_, request.data(), request.size(), 0);
        drain_ = std::thread([this] {
            char buffer[1 << 16];
            while (recv(stream_, buffer, sizeof buffer, 0) > 0) {
            }
        });
        motion_ = socket(AF_INET, SOCK_DGRAM, 0);
        bind(motion_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    ~Phone() {
        shutdown(stream_, SHUT_RDWR);
        drain_.join();
        close(stream_);
        close(motion_);
    }
    // One request from the phone's address; waits for the answer.
    void post(const std::string& path, const std::string& body) {
        int fd = connectToServer();
        if (fd >= 0) {
            std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                  "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                  body;
            send(fd, request.data(), request.size(), 0);
            char buffer[512];
            while (recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
        }
        close(fd);
    }
    void move(float pan) {
        unsigned char datagram[kMotionDatagramBytes] = {kMotionValues};
        float values[6] = {0, pan, 0, 0, 0, 0};
        std::memcpy(datagram + 1, values, sizeof values);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kMotionPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(motion_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

  private:
    // A TCP connection to the phone server from the phone's own address; -1 when refused.
    int connectToServer() const {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source_.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kPhoneServerPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    std::string source_;
    int stream_ = -1, motion_ = -1;
    std::thread drain_;
};

// The plug-in with its servers running and `count` phones whose cameras exist.
struct Session {
    std::vector<std::unique_ptr<Phone>> phones;
    PassContext pass;

    bool start(int count) {
        static bool entered = [] {
            hostsim::buildDemoProject(host().project);
            bool ok = enterPlugin(host().basicSuite(), 1, 9, 7, &host().globalRefcon) == 0;
            host().showPanel(true);
            host().updateMenus();
            return ok;
        }();
        if (!entered || !isServerRunning()) return false;
        for (int i = 0; i < count; ++i) phones.push_back(std::make_unique<Phone>(i));
        if (!waitFor([&] { return getServer()->clientCount() == count; })) return false;
        hostsim::Item& item = *host().project.itemByName("Main Comp");
        pass.item = static_cast<AegpItemH>(host().handleFor(hostsim::HandleKind::Item, item.id));
        pass.comp = static_cast<AegpCompH>(host().handleFor(hostsim::HandleKind::Comp, item.id));
        pass.time = {0, 3000};
        move(0);  // the phones' cameras are created here, not in the timed loop
        handleRecording(pass, true);
        return true;
    }
    // Every phone moves; waits until the receiver took every datagram.
    void move(float pan) {
        MotionReceiver& receiver = *pluginState().receiver;
        uint64_t before = receiver.packetCount();  // counted once handled
        for (auto& phone : phones) phone->move(pan);
        waitFor([&] { return receiver.packetCount() >= before + phones.size(); });
    }
    PassContext phoneList() {
        PassContext p = pass;
        buildPhoneList(p);
        return p;
    }
    ~Session() {
        phones.clear();
        // The server notices a closed stream only when it next writes to it.
        getServer()->closeAllClients();
    }
};

void BM_ApplyMotion(benchmark::State& state) {
    Session session;
    if (!session.start(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the plug-in's servers could not start (ports taken?)");
        return;
    }
    float pan = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session.move(pan = pan > 10 ? 0 : pan + 1);
        state.ResumeTiming();
        handleRecording(session.pass, true);
    }
}
BENCHMARK(BM_ApplyMotion)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_SwitchingAndSplitView(benchmark::State& state) {
    Session session;
    if (!session.start(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the plug-in's servers could not start (ports taken?)");
        return;
    }
    for (auto _ : state) {
        PassContext p = session.pass;
        buildPhoneList(p);
        switchPhoneCameras(p);
        syncSplitView(p);
        benchmark::DoNotOptimize(p.phones.data());
    }
}
BENCHMARK(BM_SwitchingAndSplitView)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_FrameCapture(benchmark::State& state) {
    Session session;
    if (!session.start(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the plug-in's servers could not start (ports taken?)");
        return;
    }
    PassContext p = session.phoneList();
    switchPhoneCameras(p);
    for (auto _ : state) captureFrames(p);
    state.counters["frames/pass"] =
        static_cast<double>(p.phones.size()) + (p.unboundSockets.empty() ? 0 : 1);
}
BENCHMARK(BM_FrameCapture)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

// One whole idle call as the host makes it, with the first phone moving (the others still)
// or, with no phone, nothing changed; "host calls/pass" counts the suite calls it made. The
// second argument, when 1, runs the passes in a take the first phone started.
void BM_WholePass(benchmark::State& state) {
    Session session;
    int count = static_cast<int>(state.range(0));
    bool take = state.range(1) != 0;
    if (!session.start(count)) {
        state.SkipWithError("the plug-in's servers could not start (ports taken?)");
        return;
    }
    if (take) session.phones[0]->post("/record", R"({"mode":"start"})");
    MotionReceiver& receiver = *pluginState().receiver;
    float pan = 0;
    uint64_t calls = 0;
    int32_t maxSleep = 0;
    // The test clock, stepped past the passes' 16 ms interval before each call, so that every
    // call is a pass (as when the host calls at the rate the plug-in asks for).
    lmv_platform::overrideClockForTesting(lmv_platform::wallClockSeconds(),
                                          lmv_platform::monotonicMilliseconds());
    IdleHook(nullptr, nullptr, &maxSleep);  // settles what the start left to do
    for (auto _ : state) {
        state.PauseTiming();
        lmv_platform::advanceClockForTesting(0.017);
        if (count > 0) {
            uint64_t before = receiver.packetCount();
            session.phones[0]->move(pan = pan > 10 ? 0 : pan + 1);
            waitFor([&] { return receiver.packetCount() > before; });
        }
        uint64_t before = host().hostCalls;
        state.ResumeTiming();
        IdleHook(nullptr, nullptr, &maxSleep);
        state.PauseTiming();
        calls += host().hostCalls - before;
        state.ResumeTiming();
    }
    if (take) {
        session.phones[0]->post("/record", R"({"mode":"stop"})");
        IdleHook(nullptr, nullptr, &maxSleep);
    }
    lmv_platform::restoreRealClock();
    state.counters["host calls/pass"] =
        static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholePass)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

hostsim::World demoFrame() {
    hostsim::Project project;
    hostsim::buildDemoProject(project);
    return hostsim::renderComposition(*project.itemByName("Main Comp")->comp, 0, 4, 4, kWorld8);
}

void BM_RenderQuarterFrame(benchmark::State& state) {
    hostsim::Project project;
    hostsim::buildDemoProject(project);
    const hostsim::Composition& comp = *project.itemByName("Main Comp")->comp;
    for (auto _ : state)
        benchmark::DoNotOptimize(hostsim::renderComposition(comp, 0, 4, 4, kWorld8));
}
BENCHMARK(BM_RenderQuarterFrame)->Unit(benchmark::kMicrosecond);

void BM_EncodeQuarterFrame(benchmark::State& state) {
    hostsim::World w = demoFrame();
    lmv_platform::JpegEncoder encoder;
    size_t bytes = 0;
    for (auto _ : state)
        bytes = encoder.encodeArgb(w.width, w.height, w.rowBytes, w.pixels.data()).size();
    state.counters["jpeg bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeQuarterFrame)->Unit(benchmark::kMicrosecond);

void BM_SendFrameToEachPhone(benchmark::State& state) {
    Session session;
    if (!session.start(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the plug-in's servers could not start (ports taken?)");
        return;
    }
    hostsim::World w = demoFrame();
    lmv_platform::JpegEncoder encoder;
    auto jpeg = encoder.encodeArgb(w.width, w.height, w.rowBytes, w.pixels.data());
    std::vector<uint8_t> frame(jpeg.begin(), jpeg.end());
    std::vector<ClientInfo> clients = getServer()->snapshotClients();
    for (auto _ : state)
        for (const ClientInfo& c : clients)
            getServer()->sendFrameTo(c.fd, frame.data(), frame.size());
}
BENCHMARK(BM_SendFrameToEachPhone)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
