/*
 * Opens TCP connections, sends text unchanged and collects whatever comes back in a buffer that
 * the caller owns. The reading functions share one helper that waits for data until a fixed
 * deadline, and differ only in when they stop: at a byte count, at a marker or at the close.
 * Connections are plain descriptors that the caller closes, except in exchange(), which handles a
 * whole request by itself.
 */
#include "support/http_client.h"

#include <chrono>
#include <filesystem>

#include "platform/net.h"

// A bare client over the platform's sockets: what goes out and comes back are the raw bytes
// a phone would send and see.
namespace lmv_test {

using namespace lmv_platform;

namespace {

// The steady clock keeps deadlines right when the system time is changed.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads once if data arrives before the deadline: >0 bytes, 0 closed, -1 timed out/error.
long readBefore(int fd, std::string& buffer, int64_t deadline) {
    // The deadline covers a whole series of reads: with 3000 ms allowed and 1000 used, the next
    // wait lasts at most 2000.
    int64_t left = deadline - nowMs();
    if (left <= 0) return -1;
    SocketReadiness wait{fd, true};
    if (waitForSockets(&wait, 1, static_cast<int>(left)) <= 0) return -1;
    char chunk[65536];
    long n = receiveBytes(fd, chunk, sizeof chunk);
    if (n > 0) buffer.append(chunk, static_cast<size_t>(n));
    return n < 0 ? 0 : n;  // a reset counts as closed
}

// Uses the error_code forms so that a missing folder gives -1 instead of an exception.
int countEntries(const char* folder) {
    std::error_code error;
    int n = 0;
    for (std::filesystem::directory_iterator i(folder, error), end; !error && i != end;
         i.increment(error))
        ++n;
    return error ? -1 : n;
}

}  // namespace

int connectTo(uint16_t port, const std::string& host) {
    SocketAddress address;
    bool v4 = parseIpv4(host, &address, port);
    // The IPv4 attempt comes first; "::1" fails it and is then parsed as IPv6.
    if (!v4 && !parseIpv6(host, &address, port)) return -1;
    SocketHandle fd =
        openSocket(v4 ? AddressFamily::IPv4 : AddressFamily::IPv6, SocketType::Stream);
    if (fd == kInvalidSocket) return -1;
    if (!connectSocket(fd, address)) {
        closeSocket(fd);
        return -1;
    }
    return fd;
}

// Binding before connecting chooses the address that the server sees as its peer, so one machine
// can play several clients.
int connectFrom(uint16_t port, const std::string& source, int receiveBuffer) {
    SocketAddress from, to;
    if (!parseIpv4(source, &from) || !parseIpv4("127.0.0.1", &to, port)) return -1;
    SocketHandle fd = openSocket(AddressFamily::IPv4, SocketType::Stream);
    if (fd == kInvalidSocket) return -1;
    // Set before the connection, because TCP settles its window scaling in the handshake.
    if (receiveBuffer > 0) setReceiveBufferSize(fd, receiveBuffer);
    if (!bindSocket(fd, from) || !connectSocket(fd, to)) {
        closeSocket(fd);
        return -1;
    }
    return fd;
}

bool sendText(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        // A send may take only part of the text, so the loop goes on from the first unsent byte.
        long n = sendBytes(fd, text.data() + sent, text.size() - sent);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void closeFd(int fd) {
    if (fd >= 0) closeSocket(fd);
}

// Reads until the server closes or time runs out. A server that keeps the connection open
// therefore costs the full timeoutMs, and what had arrived is still returned.
std::string exchange(uint16_t port, const std::string& request, const std::string& host,
                     int timeoutMs) {
    int fd = connectTo(port, host);
    if (fd < 0) return "(no connection)";
    std::string answer;
    if (sendText(fd, request)) {
        int64_t deadline = nowMs() + timeoutMs;
        while (readBefore(fd, answer, deadline) > 0) {
        }
    }
    closeSocket(fd);
    return answer;
}

// The buffer may end up longer than count, since a read takes what is there, or shorter after a
// close or time-out. Callers have to check its size.
std::string& readAtLeast(int fd, std::string& buffer, size_t count, int timeoutMs) {
    int64_t deadline = nowMs() + timeoutMs;
    while (buffer.size() < count && readBefore(fd, buffer, deadline) > 0) {
    }
    return buffer;
}

ReadEnd readUntilClosed(int fd, std::string& buffer, int timeoutMs) {
    int64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        long n = readBefore(fd, buffer, deadline);
        if (n == 0) return ReadEnd::Closed;
        if (n < 0) return ReadEnd::TimedOut;
    }
}

bool readUntil(int fd, std::string& buffer, const std::string& marker, int timeoutMs) {
    int64_t deadline = nowMs() + timeoutMs;
    // Searching the whole buffer before each read finds a marker that is already there, and one
    // split across two reads.
    while (buffer.find(marker) == std::string::npos)
        if (readBefore(fd, buffer, deadline) <= 0) return false;
    return true;
}

// Linux keeps these counts in /proc; elsewhere they are unknown (-1).
int openDescriptorCount() {
    // The listing holds a descriptor of its own while it runs and counts it too, so compare two
    // results rather than trust one.
    return countEntries("/proc/self/fd");
}
int threadCount() {
    return countEntries("/proc/self/task");
}

}  // namespace lmv_test
