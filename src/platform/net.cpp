#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static_assert(sizeof(sockaddr_storage) <= sizeof(lmv_platform::SocketAddress::storage));

namespace lmv_platform {

namespace {

std::atomic<bool> startupFails{false};
std::atomic<int> failingReceives{0};
std::atomic<int> failingReceiveError{0};
std::atomic<int> failingAccepts{0};
std::atomic<int> failingAcceptError{0};

const sockaddr* asSockaddr(const SocketAddress& a) {
    return reinterpret_cast<const sockaddr*>(a.storage);
}
sockaddr* asSockaddr(SocketAddress& a) {
    return reinterpret_cast<sockaddr*>(a.storage);
}

int family(const SocketAddress& a) {
    return asSockaddr(a)->sa_family;
}

bool setIntOption(SocketHandle socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

bool setTimeoutOption(SocketHandle socket, int name, int milliseconds) {
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(socket, SOL_SOCKET, name, &tv, sizeof tv) == 0;
}

}  // namespace

std::atomic<int32_t> winsockRefs{0};

bool SocketAddress::isIPv4() const {
    return length > 0 && family(*this) == AF_INET;
}
bool SocketAddress::isIPv6() const {
    return length > 0 && family(*this) == AF_INET6;
}

uint16_t SocketAddress::port() const {
    if (isIPv4()) return ntohs(reinterpret_cast<const sockaddr_in*>(storage)->sin_port);
    if (isIPv6()) return ntohs(reinterpret_cast<const sockaddr_in6*>(storage)->sin6_port);
    return 0;
}

SocketAddress ipv4Address(uint32_t hostOrderAddress, uint16_t port) {
    SocketAddress a;
    auto* in = reinterpret_cast<sockaddr_in*>(a.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(hostOrderAddress);
    a.length = sizeof(sockaddr_in);
    return a;
}

SocketAddress ipv4AnyAddress(uint16_t port) {
    return ipv4Address(INADDR_ANY, port);
}

SocketAddress ipv6AnyAddress(uint16_t port) {
    SocketAddress a;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(a.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_addr = in6addr_any;
    a.length = sizeof(sockaddr_in6);
    return a;
}

bool parseIpv4(const std::string& text, SocketAddress* out, uint16_t port) {
    in_addr addr{};
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1) return false;
    *out = ipv4Address(ntohl(addr.s_addr), port);
    return true;
}

bool parseIpv6(const std::string& text, SocketAddress* out, uint16_t port) {
    in6_addr addr{};
    if (inet_pton(AF_INET6, text.c_str(), &addr) != 1) return false;
    *out = ipv6AnyAddress(port);
    reinterpret_cast<sockaddr_in6*>(out->storage)->sin6_addr = addr;
    return true;
}

bool ipv4Bytes(const SocketAddress& address, unsigned char out[4]) {
    if (!address.isIPv4()) return false;
    std::memcpy(out, &reinterpret_cast<const sockaddr_in*>(address.storage)->sin_addr, 4);
    return true;
}

bool ipv6Bytes(const SocketAddress& address, unsigned char out[16]) {
    if (!address.isIPv6()) return false;
    std::memcpy(out, &reinterpret_cast<const sockaddr_in6*>(address.storage)->sin6_addr, 16);
    return true;
}

std::string formatIpv4(const unsigned char bytes[4]) {
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, bytes, text, sizeof text)) return {};
    return text;
}

std::string formatIpv6(const unsigned char bytes[16]) {
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET6, bytes, text, sizeof text)) return {};
    return text;
}

bool acquireWinsock() {
    if (winsockRefs.fetch_add(1) == 0 && startupFails.load()) {
        winsockRefs.fetch_sub(1);
        return false;
    }
    return true;
}

void releaseWinsock() {
    // The last user would clean up the socket library here; POSIX has nothing to clean.
    winsockRefs.fetch_sub(1);
}

void setSocketStartupFailsForTesting(bool fails) {
    startupFails.store(fails);
}

SocketHandle openSocket(AddressFamily family, SocketType type) {
    int domain = family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
    int kind = type == SocketType::Stream ? SOCK_STREAM : SOCK_DGRAM;
    // Close-on-exec: a host that launches helper processes must not hand them our sockets.
    int s = socket(domain, kind | SOCK_CLOEXEC, 0);
    return s < 0 ? kInvalidSocket : s;
}

void closeSocket(SocketHandle socket) {
    if (socket != kInvalidSocket) close(socket);
}

void shutdownSocket(SocketHandle socket) {
    if (socket != kInvalidSocket) shutdown(socket, SHUT_RDWR);
}

int lastSocketError() {
    return errno;
}

std::string socketErrorText(int error) {
    char buffer[256] = {};
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text ? text : buffer;
}

bool isInterruptedError(int error) {
    return error == EINTR;
}
bool isConnectionResetError(int error) {
    return error == ECONNRESET || error == ECONNREFUSED;
}
bool isWouldBlockError(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool setReuseAddress(SocketHandle s, bool on) {
    return setIntOption(s, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}
bool setIpv6Only(SocketHandle s, bool on) {
    return setIntOption(s, IPPROTO_IPV6, IPV6_V6ONLY, on ? 1 : 0);
}
bool setNoDelay(SocketHandle s, bool on) {
    return setIntOption(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}
bool setReceiveTimeout(SocketHandle s, int ms) {
    return setTimeoutOption(s, SO_RCVTIMEO, ms);
}
bool setSendTimeout(SocketHandle s, int ms) {
    return setTimeoutOption(s, SO_SNDTIMEO, ms);
}
bool setSendBufferSize(SocketHandle s, int bytes) {
    return setIntOption(s, SOL_SOCKET, SO_SNDBUF, bytes);
}

SocketHandle openDualStackSocket(SocketType type, uint16_t port) {
    SocketHandle s = openSocket(AddressFamily::IPv6, type);
    if (s != kInvalidSocket) {
        setReuseAddress(s, true);
        setIpv6Only(s, false);  // one socket serves IPv4 and IPv6 peers
        if (bindSocket(s, ipv6AnyAddress(port))) return s;
        closeSocket(s);
    }
    s = openSocket(AddressFamily::IPv4, type);
    if (s == kInvalidSocket) return kInvalidSocket;
    setReuseAddress(s, true);
    if (bindSocket(s, ipv4AnyAddress(port))) return s;
    closeSocket(s);
    return kInvalidSocket;
}

bool bindSocket(SocketHandle s, const SocketAddress& address) {
    return bind(s, asSockaddr(address), address.length) == 0;
}

bool listenOn(SocketHandle s, int backlog) {
    return listen(s, backlog) == 0;
}

SocketHandle acceptConnection(SocketHandle s, SocketAddress* peer) {
    if (failingAccepts.load() > 0 && failingAccepts.fetch_sub(1) > 0) {
        errno = failingAcceptError.load();
        return kInvalidSocket;
    }
    SocketAddress scratch;
    SocketAddress& out = peer ? *peer : scratch;
    socklen_t length = sizeof out.storage;
    int c = accept4(s, asSockaddr(out), &length, SOCK_CLOEXEC);
    out.length = c < 0 ? 0 : length;
    return c < 0 ? kInvalidSocket : c;
}

bool connectSocket(SocketHandle s, const SocketAddress& address) {
    return connect(s, asSockaddr(address), address.length) == 0;
}

bool localAddressOf(SocketHandle s, SocketAddress* out) {
    socklen_t length = sizeof out->storage;
    if (getsockname(s, asSockaddr(*out), &length) != 0) return false;
    out->length = length;
    return true;
}

bool peerAddressOf(SocketHandle s, SocketAddress* out) {
    socklen_t length = sizeof out->storage;
    if (getpeername(s, asSockaddr(*out), &length) != 0) return false;
    out->length = length;
    return true;
}

long receiveBytes(SocketHandle s, void* buffer, size_t size) {
    return recv(s, buffer, size, 0);
}

long sendBytes(SocketHandle s, const void* data, size_t size) {
    return send(s, data, size, MSG_NOSIGNAL);
}

long sendBytesNow(SocketHandle s, const void* data, size_t size) {
    return send(s, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

SocketHandle openLocalListener(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return kInvalidSocket;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return kInvalidSocket;
    unlink(path.c_str());
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 16) != 0) {
        close(s);
        return kInvalidSocket;
    }
    return s;
}

int failAcceptsForTesting(int count, int error) {
    failingAcceptError.store(error);
    int owed = failingAccepts.exchange(count);
    return owed > 0 ? owed : 0;
}

bool setNonBlocking(SocketHandle s, bool on) {
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return false;
    return fcntl(s, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

int waitForSockets(SocketReadiness* sockets, size_t count, int milliseconds) {
    std::vector<pollfd> polled(count);
    for (size_t i = 0; i < count; ++i) {
        short events = 0;
        if (sockets[i].wantRead) events |= POLLIN;
        if (sockets[i].wantWrite) events |= POLLOUT;
        polled[i] = pollfd{sockets[i].socket, events, 0};
    }
    int r;
    do {
        r = poll(polled.data(), polled.size(), milliseconds);
    } while (r < 0 && errno == EINTR);
    for (size_t i = 0; i < count; ++i) {
        short got = r > 0 ? polled[i].revents : 0;
        sockets[i].readable = (got & POLLIN) != 0;
        sockets[i].writable = (got & POLLOUT) != 0;
        sockets[i].broken = (got & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
    return r;
}

bool waitWritable(SocketHandle s, int milliseconds) {
    pollfd p{s, POLLOUT, 0};
    int r;
    do {
        r = poll(&p, 1, milliseconds);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

void failDatagramReceivesForTesting(int count, int error) {
    failingReceiveError.store(error);
    failingReceives.store(count);
}

long receiveDatagram(SocketHandle s, void* buffer, size_t size, SocketAddress* from,
                     bool* truncated) {
    if (failingReceives.load() > 0 && failingReceives.fetch_sub(1) > 0) {
        errno = failingReceiveError.load();
        from->length = 0;
        return -1;
    }
    iovec io{buffer, size};
    msghdr message{};
    message.msg_name = from->storage;
    message.msg_namelen = sizeof from->storage;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    long n = recvmsg(s, &message, 0);
    from->length = n < 0 ? 0 : message.msg_namelen;
    if (truncated) *truncated = n >= 0 && (message.msg_flags & MSG_TRUNC) != 0;
    return n;
}

long sendDatagram(SocketHandle s, const void* data, size_t size, const SocketAddress& to) {
    return sendto(s, data, size, MSG_NOSIGNAL, asSockaddr(to), to.length);
}

std::string hostNameOfAddress(const SocketAddress& address) {
    char host[1025] = {};
    if (getnameinfo(asSockaddr(address), address.length, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return {};
    return host;
}

bool joinMulticastGroup(SocketHandle s, const std::string& group,
                        const std::string& interfaceAddress) {
    ip_mreq request{};
    if (inet_pton(AF_INET, group.c_str(), &request.imr_multiaddr) != 1 ||
        inet_pton(AF_INET, interfaceAddress.c_str(), &request.imr_interface) != 1)
        return false;
    return setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
}

bool setMulticastInterface(SocketHandle s, const std::string& interfaceAddress) {
    in_addr address{};
    if (inet_pton(AF_INET, interfaceAddress.c_str(), &address) != 1) return false;
    return setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) == 0;
}

bool setMulticastTtl(SocketHandle s, int ttl) {
    unsigned char value = static_cast<unsigned char>(ttl);
    return setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value) == 0;
}

bool setMulticastLoop(SocketHandle s, bool on) {
    unsigned char value = on ? 1 : 0;
    return setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value) == 0;
}

std::string computerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::vector<std::string> resolveIpv4(const std::string& name) {
    std::vector<std::string> out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* results = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0) return out;
    for (addrinfo* r = results; r; r = r->ai_next) {
        if (r->ai_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* in = reinterpret_cast<sockaddr_in*>(r->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.emplace_back(text);
    }
    freeaddrinfo(results);
    return out;
}

std::vector<InterfaceAddress> ipv4InterfaceAddresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        InterfaceAddress entry;
        entry.name = i->ifa_name ? i->ifa_name : "";
        entry.address = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        if (i->ifa_netmask)
            entry.netmask = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        out.push_back(entry);
    }
    freeifaddrs(list);
    return out;
}

}  // namespace lmv_platform
