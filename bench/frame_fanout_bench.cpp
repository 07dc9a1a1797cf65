// Frames per second that pushFrame delivers to 1, 4 and 8 stream clients on loopback, each
// client draining its stream on its own thread (a phone that keeps up).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "phone_link/mjpeg_server.h"

namespace {

constexpr size_t kFrameBytes = 30 * 1024;

// Returns a descriptor the caller must close, or -1 when the bind or the connect fails. It sends
// the request but reads nothing, so the reply's headers stay queued for whoever drains the stream.
int connectStream(uint16_t port, int index) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // One source address per client: the server keeps one stream per address.
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(0x7F000002 + index);
    if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(0x7F000001);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    std::string request = "GET /stream?deviceName=bench" + std::to_string(index) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

void BM_PushFrame(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    MJPEGServer server;
    uint16_t port = server.start(0);
    std::vector<int> fds;
    std::atomic<uint64_t> received{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < clients; ++i) {
        int fd = connectStream(port, i);
        fds.push_back(fd);
        // The descriptor is captured by value because the loop's variable is gone before the
        // thread ends; the counter can be a reference because the threads are joined before it
        // goes out of scope.
        readers.emplace_back([fd, &received] {
            std::vector<char> buffer(1 << 16);
            long n;
            while ((n = recv(fd, buffer.data(), buffer.size(), 0)) > 0) received += n;
        });
    }
    // A finished connect doesn't mean that the server has read the request, so timing waits until
    // every client is counted; otherwise the first pushes would reach fewer streams.
    while (server.clientCount() < clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    for (auto _ : state) server.pushFrame(frame.data(), frame.size());
    state.SetItemsProcessed(state.iterations());  // frames pushed
    // Bytes are counted per client, items per push: with 8 clients one iteration adds 1 item and
    // 245,760 bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFrameBytes) * clients);
    state.counters["clients_left"] = server.clientCount();
    // The readers sit in recv until their streams end, so the server stops before the joins. The
    // descriptors are closed last, when no thread uses them.
    server.stop();
    for (auto& r : readers) r.join();
    for (int fd : fds) close(fd);
}
BENCHMARK(BM_PushFrame)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The longest a push takes while one phone has stopped reading: its write bound (250 ms)
// once, until it is dropped, then the healthy phone's time. Reported as the slowest push.
void BM_PushFrameWithAStalledPhone(benchmark::State& state) {
    for (auto _ : state) {
        MJPEGServer server;
        uint16_t port = server.start(0);
        int stalled = connectStream(port, 0);
        int small = 4096;
        // Nothing reads this socket, and a small receive buffer makes the server's writes back up
        // after fewer frames.
        setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        int healthy = connectStream(port, 1);
        std::thread reader([healthy] {
            std::vector<char> buffer(1 << 16);
            while (recv(healthy, buffer.data(), buffer.size(), 0) > 0) {
            }
        });
        while (server.clientCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<uint8_t> frame(kFrameBytes, 0x5A);
        double slowestMs = 0;
        // The count is checked before each push, so the push during which the stalled phone is
        // dropped is still timed, and the loop then ends. At most 200 pushes are made.
        for (int i = 0; i < 200 && server.clientCount() == 2; ++i) {
            auto begin = std::chrono::steady_clock::now();
            server.pushFrame(frame.data(), frame.size());
            slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - begin)
                                                .count());
        }
        state.counters["slowest_push_ms"] = slowestMs;
        state.counters["clients_left"] = server.clientCount();
        server.stop();
        reader.join();
        close(stalled);
        close(healthy);
    }
}
// Each iteration also starts a server and connects two phones, so the benchmark's own time
// includes that; the push itself is in the slowest_push_ms counter.
BENCHMARK(BM_PushFrameWithAStalledPhone)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
