// Datagrams per second that the motion receiver accepts from one trusted sender on loopback,
// next to a bare receive loop on the same socket setup in the same run; then both again
// with a flood of untrusted datagrams mixed in. The receiving side is the bottleneck: the
// senders send as fast as they can.
//
// Usage: lmv_motion_bench [seconds] [untrusted source address]
// The untrusted source must be an address of this machine that is not loopback (the
// script bench/motion_receive.sh adds one to lo inside a private namespace).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "phone_link/motion_receiver.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sends 25-byte motion datagrams from `source` to 127.0.0.1:port until told to stop.
std::thread startSender(const char* source, uint16_t port, std::atomic<bool>& stop) {
    return std::thread([source, port, &stop] {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            std::perror("bind sender");
            std::exit(1);
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        unsigned char datagram[25] = {1};
        while (!stop)
            sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(fd);
    });
}

// A bare loop: the same dual-stack socket and buffer, counting datagrams of 25 bytes.
double bareLoopRate(double seconds, const char* floodSource) {
    int fd = socket(AF_INET6, SOCK_DGRAM, 0);
    int off = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
    timeval tv{0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    socklen_t length = sizeof any;
    getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length);
    uint16_t port = ntohs(any.sin6_port);

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> counted{0};
    std::thread receiver([&] {
        unsigned char buffer[256];
        sockaddr_storage from;
        while (!stop) {
            socklen_t fromLength = sizeof from;
            long n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                              &fromLength);
            // Count only the trusted sender's datagrams, as the receiver's figure does.
            if (n >= 25 && from.ss_family == AF_INET6 &&
                std::memcmp(&reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr.s6_addr[12],
                            "\x7f\x00\x00\x01", 4) == 0)
                ++counted;
        }
    });
    std::thread trusted = startSender("127.0.0.1", port, stop);
    std::thread flood;
    if (floodSource) flood = startSender(floodSource, port, stop);
    auto begin = Clock::now();
    uint64_t start = counted;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double rate = (counted - start) / std::chrono::duration<double>(Clock::now() - begin).count();
    stop = true;
    trusted.join();
    if (flood.joinable()) flood.join();
    receiver.join();
    close(fd);
    return rate;
}

double receiverRate(double seconds, const char* floodSource) {
    MotionReceiver receiver;
    uint16_t port = receiver.start(0);
    std::atomic<bool> stop{false};
    std::thread trusted = startSender("127.0.0.1", port, stop);
    std::thread flood;
    if (floodSource) flood = startSender(floodSource, port, stop);
    auto begin = Clock::now();
    uint64_t start = receiver.acceptedCount();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double rate = (receiver.acceptedCount() - start) /
                  std::chrono::duration<double>(Clock::now() - begin).count();
    stop = true;
    trusted.join();
    if (flood.joinable()) flood.join();
    receiver.stop();
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const char* floodSource = argc > 2 ? argv[2] : nullptr;
    double bare = bareLoopRate(seconds, nullptr);
    double ours = receiverRate(seconds, nullptr);
    std::printf("trusted sender only:   receiver %10.0f/s   bare recvfrom %10.0f/s   ratio %.2f\n",
                ours, bare, ours / bare);
    if (floodSource) {
        double bareFlood = bareLoopRate(seconds, floodSource);
        double oursFlood = receiverRate(seconds, floodSource);
        std::printf(
            "with untrusted flood:  receiver %10.0f/s   bare recvfrom %10.0f/s   ratio %.2f\n",
            oursFlood, bareFlood, oursFlood / bareFlood);
    }
    return 0;
}
