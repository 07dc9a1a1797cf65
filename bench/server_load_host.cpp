// The phone server as the host runs it, for bench/server_under_load.sh: pushes a 30 KB frame
// 30 times a second from this (the "host's") thread and measures how long each push holds
// it, while sampling the process's threads and descriptors. Prints "code NNNN" once ready,
// and the figures on SIGTERM or SIGINT.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pairing/security_store.h"
#include "phone_link/mjpeg_server.h"

namespace {

constexpr int kFramesPerSecond = 30;
constexpr size_t kFrameBytes = 30000;

// The handler does nothing but set this flag, since little else is allowed inside a signal
// handler. The push loop tests it once per tick, so the figures are printed from normal code after
// the loop ends.
volatile std::sig_atomic_t stopping = 0;
void onSignal(int) {
    stopping = 1;
}

// Skips "." and "..", but counts the descriptor opendir itself holds during the walk, so the
// result is one higher than without the measurement.
int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

int threads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    uint16_t port = argc > 1 ? static_cast<uint16_t>(std::atoi(argv[1])) : 18254;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    MJPEGServer server;
    if (server.start(port) == 0) return 1;
    server.setControlPort(18255);
    std::printf("code %s\n", SecurityStore::instance().currentCode().c_str());
    // Output to a pipe is block buffered, so without the flush a waiting script would not see the
    // code line while the loop runs.
    std::fflush(stdout);

    std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    std::vector<double> pushMs;
    int maxThreads = 0, maxDescriptors = 0;
    auto period = std::chrono::microseconds(1000000 / kFramesPerSecond);
    auto next = std::chrono::steady_clock::now();
    for (int tick = 0; !stopping; ++tick) {
        auto begin = std::chrono::steady_clock::now();
        server.pushFrame(frame.data(), frame.size());
        pushMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count());
        // Sampled on one tick in 30, about once a second, and after the push was timed, so reading
        // /proc does not count towards it.
        if (tick % kFramesPerSecond == 0) {
            maxThreads = std::max(maxThreads, threads());
            maxDescriptors = std::max(maxDescriptors, openDescriptors());
        }
        // The deadline advances from the previous deadline, not from now, so a slow push shortens
        // the next sleep instead of lowering the rate.
        next += period;
        std::this_thread::sleep_until(next);
    }
    std::sort(pushMs.begin(), pushMs.end());
    // Needs pushMs sorted. With 300 pushes the median index is 0.5 * 299 = 149.5, cut to 149.
    auto at = [&](double q) {
        return pushMs.empty() ? 0.0 : pushMs[static_cast<size_t>(q * (pushMs.size() - 1))];
    };
    std::printf(
        "pushes=%zu push_ms_p50=%.3f push_ms_p99=%.3f push_ms_max=%.3f threads_max=%d "
        "descriptors_max=%d\n",
        pushMs.size(), at(0.5), at(0.99), pushMs.empty() ? 0.0 : pushMs.back(), maxThreads,
        maxDescriptors);
    server.stop();
    return 0;
}
