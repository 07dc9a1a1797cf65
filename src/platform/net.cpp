// Sockets: what Windows Sockets 2 and BSD sockets share, written once. The calls where the
// two differ are in net_posix.cpp and win/net_win.cpp, behind net_system.h.
#include <cstring>
#include <filesystem>

#include "platform/net_system.h"

// The system calls write addresses straight into `storage`, so it must hold the largest address
// the system can return.
static_assert(sizeof(sockaddr_storage) <= sizeof(lmv_platform::SocketAddress::storage));

namespace lmv_platform {

using system_sockets::asSockaddr;
using system_sockets::setIntOption;
using system_sockets::setTimeoutOption;

namespace {

// Test switches. Each failure count has its own error code, which is stored before the count, so a
// thread that sees the new count also finds its error.
std::atomic<bool> startupFails{false};
std::atomic<int> failingReceives{0};
std::atomic<int> failingReceiveError{0};
std::atomic<int> failingAccepts{0};
std::atomic<int> failingAcceptError{0};

// Means something only for a filled address; callers check `length` first.
int family(const SocketAddress& a) {
    return asSockaddr(a)->sa_family;
}

}  // namespace

std::atomic<int32_t> winsockRefs{0};
bool SocketAddress::isIPv4() const {
    return length > 0 && family(*this) == AF_INET;
}
bool SocketAddress::isIPv6() const {
    return length > 0 && family(*this) == AF_INET6;
}

// The port is stored in network byte order and returned in host order. An empty address or another
// family gives 0.
uint16_t SocketAddress::port() const {
    if (isIPv4()) return ntohs(reinterpret_cast<const sockaddr_in*>(storage)->sin_port);
    if (isIPv6()) return ntohs(reinterpret_cast<const sockaddr_in6*>(storage)->sin6_port);
    return 0;
}

// Takes host order: 0x7F000001 becomes 127.0.0.1.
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

// `out` is written only once the text has parsed, so a failed call leaves the caller's address
// alone.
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
    // ipv6AnyAddress has set the family, port and length; only the address bytes are replaced.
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

std::string formatIpv4(uint32_t a) {
    unsigned char bytes[4] = {static_cast<unsigned char>(a >> 24),
                              static_cast<unsigned char>(a >> 16),
                              static_cast<unsigned char>(a >> 8), static_cast<unsigned char>(a)};
    return formatIpv4(bytes);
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

// fetch_add returns the count before the call, so only the caller that finds 0 starts the library.
// A failed start takes its own count back, which lets a later call try again; a caller that got
// false must not release.
bool acquireWinsock() {
    if (winsockRefs.fetch_add(1) != 0) return true;
    bool started = !startupFails.load() && system_sockets::startUp();
    if (!started) winsockRefs.fetch_sub(1);
    return started;
}

// Call once for each successful acquire. fetch_sub returns the old count, so 1 means no user
// remains.
void releaseWinsock() {
    // The last user cleans up the socket library.
    if (winsockRefs.fetch_sub(1) == 1) system_sockets::cleanUp();
}

// Has an effect only on an acquire that finds the count at 0; while the library is in use,
// acquires still succeed.
void setSocketStartupFailsForTesting(bool fails) {
    startupFails.store(fails);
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
bool setReceiveBufferSize(SocketHandle s, int bytes) {
    return setIntOption(s, SOL_SOCKET, SO_RCVBUF, bytes);
}

// The socket comes back bound but not listening: a stream server must still call listenOn.
SocketHandle openDualStackSocket(SocketType type, uint16_t port) {
    SocketHandle s = openSocket(AddressFamily::IPv6, type);
    if (s != kInvalidSocket) {
        // Both options take effect at bind, so they have to be set before it.
        setReuseAddress(s, true);
        setIpv6Only(s, false);  // one socket serves IPv4 and IPv6 peers
        if (bindSocket(s, ipv6AnyAddress(port))) return s;
        // The IPv6 socket is given up before the IPv4 attempt, so that its handle does not leak.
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

// `peer` may be null when the caller does not need the address; the result then goes to a local
// one.
SocketHandle acceptConnection(SocketHandle s, SocketAddress* peer) {
    // With a count of 2, fetch_sub returns 2, then 1, and two accepts fail; the third sees 0 and
    // reaches the system. The second test settles a race: if two threads both see 1, only one of
    // them fails.
    if (failingAccepts.load() > 0 && failingAccepts.fetch_sub(1) > 0) {
        system_sockets::setLastError(failingAcceptError.load());
        return kInvalidSocket;
    }
    SocketAddress scratch;
    SocketAddress& out = peer ? *peer : scratch;
    // Goes in as the room available and comes back as the size of the address written.
    socklen_t length = sizeof out.storage;
    int c = system_sockets::acceptNative(s, &out, &length);
    out.length = c < 0 ? 0 : length;
    return c < 0 ? kInvalidSocket : c;
}

bool connectSocket(SocketHandle s, const SocketAddress& address) {
    return connect(s, asSockaddr(address), address.length) == 0;
}

// After a bind to port 0, this is how to learn the port the system chose.
bool localAddressOf(SocketHandle s, SocketAddress* out) {
    socklen_t length = sizeof out->storage;
    if (getsockname(s, asSockaddr(*out), &length) != 0) return false;
    out->length = length;
    return true;
}

SocketHandle openLocalListener(const std::string& path) {
    sockaddr_un address{};
    // A path as long as sun_path is refused too, because the zero-filled structure must keep a
    // terminating zero after the copy.
    if (path.empty() || path.size() >= sizeof address.sun_path) return kInvalidSocket;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    SocketHandle s = system_sockets::openLocalSocket();
    if (s == kInvalidSocket || s < 0) return kInvalidSocket;
    std::error_code ignored;
    // bind fails when the path already exists, even if no process listens there. A missing file is
    // the normal case, so the error is ignored.
    std::filesystem::remove(path, ignored);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 16) != 0) {
        closeSocket(s);
        return kInvalidSocket;
    }
    return s;
}

int failAcceptsForTesting(int count, int error) {
    failingAcceptError.store(error);
    // A race between accepts can leave the count below zero, which is reported as nothing owed.
    int owed = failingAccepts.exchange(count);
    return owed > 0 ? owed : 0;
}

// The three result flags of every entry are rewritten on each call, so one array can be reused for
// the next wait.
int waitForSockets(SocketReadiness* sockets, size_t count, int milliseconds) {
    std::vector<pollfd> polled(count);
    for (size_t i = 0; i < count; ++i) {
        short events = 0;
        if (sockets[i].wantRead) events |= POLLIN;
        if (sockets[i].wantWrite) events |= POLLOUT;
        polled[i] = pollfd{};
        polled[i].fd = sockets[i].socket;
        polled[i].events = events;
    }
    int r;
    // A signal can interrupt the wait without any socket being ready, so that case polls again
    // instead of reporting an error.
    do {
        r = system_sockets::pollSockets(polled.data(), polled.size(), milliseconds);
    } while (r < 0 && isInterruptedError(lastSocketError()));
    for (size_t i = 0; i < count; ++i) {
        // After a time-out or an error no events are taken, and all flags come out false.
        short got = r > 0 ? polled[i].revents : 0;
        sockets[i].readable = (got & POLLIN) != 0;
        sockets[i].writable = (got & POLLOUT) != 0;
        // poll reports these conditions without being asked, so an entry that wants neither read
        // nor write can still turn out broken.
        sockets[i].broken = (got & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
    return r;
}

void failDatagramReceivesForTesting(int count, int error) {
    failingReceiveError.store(error);
    failingReceives.store(count);
}

// `from` must not be null. On a forced failure its length becomes 0, so it reads as neither IPv4
// nor IPv6.
long receiveDatagram(SocketHandle s, void* buffer, size_t size, SocketAddress* from,
                     bool* truncated) {
    if (failingReceives.load() > 0 && failingReceives.fetch_sub(1) > 0) {
        system_sockets::setLastError(failingReceiveError.load());
        from->length = 0;
        return -1;
    }
    return system_sockets::receiveFrom(s, buffer, size, from, truncated);
}

std::string hostNameOfAddress(const SocketAddress& address) {
    char host[1025] = {};
    // NI_NAMEREQD makes the lookup fail when there is no name, where it would otherwise return the
    // number as text.
    if (getnameinfo(asSockaddr(address), address.length, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return {};
    return host;
}

// Both texts must be dotted IPv4; host names are refused before the socket is touched.
bool joinMulticastGroup(SocketHandle s, const std::string& group,
                        const std::string& interfaceAddress) {
    ip_mreq request{};
    if (inet_pton(AF_INET, group.c_str(), &request.imr_multiaddr) != 1 ||
        inet_pton(AF_INET, interfaceAddress.c_str(), &request.imr_interface) != 1)
        return false;
    return setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                      sizeof request) == 0;
}

bool setMulticastInterface(SocketHandle s, const std::string& interfaceAddress) {
    in_addr address{};
    if (inet_pton(AF_INET, interfaceAddress.c_str(), &address) != 1) return false;
    return setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&address),
                      sizeof address) == 0;
}

std::string computerName() {
    char name[256] = {};
    // The last byte stays zero, since gethostname may leave a cut name without a terminator.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// A failed lookup and a name without IPv4 addresses both give an empty list.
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
    // The texts are copied by now; the entries belong to the resolver's list and go with it.
    freeaddrinfo(results);
    return out;
}

}  // namespace lmv_platform
