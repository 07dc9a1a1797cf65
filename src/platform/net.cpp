// Sockets over the system's socket library: Windows Sockets 2 in the Windows build, BSD
// sockets elsewhere. The two agree on most calls; where they do not, the Windows form comes
// first under _WIN32.
#include "platform/net.h"

#ifdef _WIN32
// Windows headers must come in this order.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <afunix.h>
#include <iphlpapi.h>
#include <windows.h>
// clang-format on
using socklen_t = int;
#else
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
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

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
    return setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value) ==
           0;
}

bool setTimeoutOption(SocketHandle socket, int name, int milliseconds) {
#ifdef _WIN32
    DWORD value = static_cast<DWORD>(milliseconds);
    return setsockopt(socket, SOL_SOCKET, name, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0;
#else
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(socket, SOL_SOCKET, name, &tv, sizeof tv) == 0;
#endif
}

void setLastError(int error) {
#ifdef _WIN32
    WSASetLastError(error);
#else
    errno = error;
#endif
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
    if (winsockRefs.fetch_add(1) != 0) return true;
    bool started = !startupFails.load();
#ifdef _WIN32
    WSADATA data;
    started = started && WSAStartup(MAKEWORD(2, 2), &data) == 0;
#endif
    if (!started) winsockRefs.fetch_sub(1);
    return started;
}

void releaseWinsock() {
    // The last user cleans up the socket library (POSIX has nothing to clean).
    if (winsockRefs.fetch_sub(1) == 1) {
#ifdef _WIN32
        WSACleanup();
#endif
    }
}

void setSocketStartupFailsForTesting(bool fails) {
    startupFails.store(fails);
}

SocketHandle openSocket(AddressFamily family, SocketType type) {
    int domain = family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
    int kind = type == SocketType::Stream ? SOCK_STREAM : SOCK_DGRAM;
    // Not inherited: a host that launches helper processes must not hand them our sockets.
#ifdef _WIN32
    // Socket handles are kernel handles, small enough for the int the client registry keeps.
    // Overlapped, as socket() makes them: receive and send time-outs work only on those.
    SOCKET s =
        WSASocketW(domain, kind, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
#else
    int s = socket(domain, kind | SOCK_CLOEXEC, 0);
    return s < 0 ? kInvalidSocket : s;
#endif
}

void closeSocket(SocketHandle socket) {
    if (socket == kInvalidSocket) return;
#ifdef _WIN32
    closesocket(socket);
#else
    close(socket);
#endif
}

void shutdownSocket(SocketHandle socket) {
#ifdef _WIN32
    if (socket != kInvalidSocket) shutdown(socket, SD_BOTH);
#else
    if (socket != kInvalidSocket) shutdown(socket, SHUT_RDWR);
#endif
}

int lastSocketError() {
#ifdef _WIN32
    return WSAGetLastError();
#else
    return errno;
#endif
}

std::string socketErrorText(int error) {
#ifdef _WIN32
    char buffer[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == '.'))
        buffer[--n] = '\0';
    return buffer;
#else
    char buffer[256] = {};
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text ? text : buffer;
#endif
}

#ifdef _WIN32
bool isInterruptedError(int error) {
    return error == WSAEINTR;
}
bool isConnectionResetError(int error) {
    return error == WSAECONNRESET || error == WSAECONNREFUSED;
}
// A receive or send time-out ends the call with WSAETIMEDOUT where POSIX says EAGAIN.
bool isWouldBlockError(int error) {
    return error == WSAEWOULDBLOCK || error == WSAETIMEDOUT;
}
#else
bool isInterruptedError(int error) {
    return error == EINTR;
}
bool isConnectionResetError(int error) {
    return error == ECONNRESET || error == ECONNREFUSED;
}
bool isWouldBlockError(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}
#endif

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
        setLastError(failingAcceptError.load());
        return kInvalidSocket;
    }
    SocketAddress scratch;
    SocketAddress& out = peer ? *peer : scratch;
    socklen_t length = sizeof out.storage;
#ifdef _WIN32
    SOCKET accepted = accept(s, asSockaddr(out), &length);
    int c = accepted == INVALID_SOCKET ? -1 : static_cast<int>(accepted);
#else
    int c = accept4(s, asSockaddr(out), &length, SOCK_CLOEXEC);
#endif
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

#ifdef _WIN32
long receiveBytes(SocketHandle s, void* buffer, size_t size) {
    return recv(s, static_cast<char*>(buffer), static_cast<int>(size), 0);
}

long sendBytes(SocketHandle s, const void* data, size_t size) {
    return send(s, static_cast<const char*>(data), static_cast<int>(size), 0);
}

long sendBytesNow(SocketHandle s, const void* data, size_t size) {
    // Winsock has no per-call "don't wait": the socket is made non-blocking for this send.
    u_long on = 1, off = 0;
    ioctlsocket(s, FIONBIO, &on);
    long sent = send(s, static_cast<const char*>(data), static_cast<int>(size), 0);
    int error = WSAGetLastError();
    ioctlsocket(s, FIONBIO, &off);
    WSASetLastError(error);
    return sent;
}
#else
long receiveBytes(SocketHandle s, void* buffer, size_t size) {
    return recv(s, buffer, size, 0);
}

long sendBytes(SocketHandle s, const void* data, size_t size) {
    return send(s, data, size, MSG_NOSIGNAL);
}

long sendBytesNow(SocketHandle s, const void* data, size_t size) {
    return send(s, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}
#endif

SocketHandle openLocalListener(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return kInvalidSocket;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
#ifdef _WIN32
    SOCKET native = socket(AF_UNIX, SOCK_STREAM, 0);
    SocketHandle s = native == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(native);
#else
    SocketHandle s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
    if (s == kInvalidSocket || s < 0) return kInvalidSocket;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 16) != 0) {
        closeSocket(s);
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
#ifdef _WIN32
    u_long value = on ? 1 : 0;
    return ioctlsocket(s, FIONBIO, &value) == 0;
#else
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return false;
    return fcntl(s, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
#endif
}

#ifdef _WIN32
// WSAPoll has poll's shape; an empty set is an error there, so it becomes a plain wait.
int poll(WSAPOLLFD* sockets, size_t count, int milliseconds) {
    if (count == 0) {
        if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return 0;
    }
    return WSAPoll(sockets, static_cast<ULONG>(count), milliseconds);
}
using pollfd = WSAPOLLFD;
#endif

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
    do {
        r = poll(polled.data(), polled.size(), milliseconds);
    } while (r < 0 && isInterruptedError(lastSocketError()));
    for (size_t i = 0; i < count; ++i) {
        short got = r > 0 ? polled[i].revents : 0;
        sockets[i].readable = (got & POLLIN) != 0;
        sockets[i].writable = (got & POLLOUT) != 0;
        sockets[i].broken = (got & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
    return r;
}

void failDatagramReceivesForTesting(int count, int error) {
    failingReceiveError.store(error);
    failingReceives.store(count);
}

long receiveDatagram(SocketHandle s, void* buffer, size_t size, SocketAddress* from,
                     bool* truncated) {
    if (failingReceives.load() > 0 && failingReceives.fetch_sub(1) > 0) {
        setLastError(failingReceiveError.load());
        from->length = 0;
        return -1;
    }
#ifdef _WIN32
    socklen_t length = sizeof from->storage;
    long n = recvfrom(s, static_cast<char*>(buffer), static_cast<int>(size), 0, asSockaddr(*from),
                      &length);
    // A datagram longer than the buffer fails with WSAEMSGSIZE; its start is in the buffer.
    bool cut = n < 0 && WSAGetLastError() == WSAEMSGSIZE;
    if (cut) n = static_cast<long>(size);
    from->length = n < 0 ? 0 : static_cast<uint32_t>(length);
    if (truncated) *truncated = cut;
    return n;
#else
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
#endif
}

long sendDatagram(SocketHandle s, const void* data, size_t size, const SocketAddress& to) {
#ifdef _WIN32
    return sendto(s, static_cast<const char*>(data), static_cast<int>(size), 0, asSockaddr(to),
                  static_cast<int>(to.length));
#else
    return sendto(s, data, size, MSG_NOSIGNAL, asSockaddr(to), to.length);
#endif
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
    return setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                      sizeof request) == 0;
}

bool setMulticastInterface(SocketHandle s, const std::string& interfaceAddress) {
    in_addr address{};
    if (inet_pton(AF_INET, interfaceAddress.c_str(), &address) != 1) return false;
    return setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&address),
                      sizeof address) == 0;
}

// Windows takes these two as a DWORD, Linux as a byte.
bool setMulticastTtl(SocketHandle s, int ttl) {
#ifdef _WIN32
    return setIntOption(s, IPPROTO_IP, IP_MULTICAST_TTL, ttl);
#else
    unsigned char value = static_cast<unsigned char>(ttl);
    return setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value) == 0;
#endif
}

bool setMulticastLoop(SocketHandle s, bool on) {
#ifdef _WIN32
    return setIntOption(s, IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0);
#else
    unsigned char value = on ? 1 : 0;
    return setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value) == 0;
#endif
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

#ifdef _WIN32
std::vector<InterfaceAddress> ipv4InterfaceAddresses() {
    std::vector<InterfaceAddress> out;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return out;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp) continue;
        for (IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u; u = u->Next) {
            if (!u->Address.lpSockaddr || u->Address.lpSockaddr->sa_family != AF_INET) continue;
            InterfaceAddress entry;
            entry.name = a->AdapterName ? a->AdapterName : "";
            entry.address =
                ntohl(reinterpret_cast<sockaddr_in*>(u->Address.lpSockaddr)->sin_addr.s_addr);
            unsigned prefix = u->OnLinkPrefixLength > 32 ? 32 : u->OnLinkPrefixLength;
            entry.netmask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
            out.push_back(entry);
        }
    }
    return out;
}
#else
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
#endif

}  // namespace lmv_platform
