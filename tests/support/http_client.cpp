#include "support/http_client.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace lmv_test {

namespace {

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads once if data arrives before the deadline: >0 bytes, 0 closed, -1 timed out/error.
long readBefore(int fd, std::string& buffer, int64_t deadline) {
    int64_t left = deadline - nowMs();
    if (left <= 0) return -1;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return -1;
    char chunk[65536];
    long n = recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) buffer.append(chunk, static_cast<size_t>(n));
    return n < 0 ? 0 : n;  // a reset counts as closed
}

int countEntries(const char* folder) {
    DIR* d = opendir(folder);
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

}  // namespace

int connectTo(uint16_t port, const std::string& host) {
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    int family = AF_INET;
    if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
    } else if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        family = AF_INET6;
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
    } else {
        return -1;
    }
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int ok = family == AF_INET ? connect(fd, reinterpret_cast<sockaddr*>(&v4), sizeof v4)
                               : connect(fd, reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    if (ok != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int connectFrom(uint16_t port, const std::string& source, int receiveBuffer) {
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1) return -1;
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendText(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        long n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void closeFd(int fd) {
    if (fd >= 0) close(fd);
}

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
    close(fd);
    return answer;
}

std::string& readAtLeast(int fd, std::string& buffer, size_t count, int timeoutMs) {
    int64_t deadline = nowMs() + timeoutMs;
    while (buffer.size() < count && readBefore(fd, buffer, deadline) > 0) {
    }
    return buffer;
}

bool readUntil(int fd, std::string& buffer, const std::string& marker, int timeoutMs) {
    int64_t deadline = nowMs() + timeoutMs;
    while (buffer.find(marker) == std::string::npos)
        if (readBefore(fd, buffer, deadline) <= 0) return false;
    return true;
}

int openDescriptorCount() {
    return countEntries("/proc/self/fd");
}
int threadCount() {
    return countEntries("/proc/self/task");
}

}  // namespace lmv_test
