// Sockets over BSD sockets: the parts where POSIX differs from Windows Sockets.
#include <cerrno>
#include <cstring>

#include "platform/net_system.h"

namespace lmv_platform {

namespace system_sockets {

// Cannot fail, so on POSIX acquireWinsock returns false only through the test switch.
bool startUp() {
    return true;
}

void cleanUp() {}

// Splits the time into whole seconds and microseconds: 1500 ms becomes 1 s and 500,000 us. Zero
// means no time limit, not an immediate return.
bool setTimeoutOption(SocketHandle socket, int name, int milliseconds) {
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(socket, SOL_SOCKET, name, &tv, sizeof tv) == 0;
}

// Lets a forced failure reach the caller through lastSocketError, as a real one does.
void setLastError(int error) {
    errno = error;
}

int acceptNative(SocketHandle s, SocketAddress* peer, socklen_t* length) {
    // accept4 sets close-on-exec as it creates the socket. Setting it afterwards would leave a
    // moment in which another thread's fork and exec could pass the socket on.
    return accept4(s, asSockaddr(*peer), length, SOCK_CLOEXEC);
}

SocketHandle openLocalSocket() {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s < 0 ? kInvalidSocket : s;
}

int pollSockets(pollfd* sockets, size_t count, int milliseconds) {
    return poll(sockets, count, milliseconds);
}

// Uses recvmsg because its returned flags tell whether the datagram was cut. `truncated` may be
// null; `from` may not.
long receiveFrom(SocketHandle s, void* buffer, size_t size, SocketAddress* from, bool* truncated) {
    iovec io{buffer, size};
    msghdr message{};
    message.msg_name = from->storage;
    message.msg_namelen = sizeof from->storage;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    long n = recvmsg(s, &message, 0);
    // msg_namelen now holds the sender address's real size; a failed receive leaves the address
    // empty.
    from->length = n < 0 ? 0 : message.msg_namelen;
    if (truncated) *truncated = n >= 0 && (message.msg_flags & MSG_TRUNC) != 0;
    return n;
}

}  // namespace system_sockets

SocketHandle openSocket(AddressFamily family, SocketType type) {
    int domain = family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
    int kind = type == SocketType::Stream ? SOCK_STREAM : SOCK_DGRAM;
    // Not inherited: a host that launches helper processes must not hand them our sockets.
    int s = socket(domain, kind | SOCK_CLOEXEC, 0);
    return s < 0 ? kInvalidSocket : s;
}

void closeSocket(SocketHandle socket) {
    if (socket != kInvalidSocket) close(socket);
}

// Ends both directions but keeps the handle open, so closeSocket must still follow.
void shutdownSocket(SocketHandle socket) {
    if (socket != kInvalidSocket) shutdown(socket, SHUT_RDWR);
}

// Read it straight after the failed call, before another call changes errno. The value is per
// thread.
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
// A refusal counts as a reset because a Linux UDP socket can report it on a later call, after an
// earlier datagram reached a closed port.
bool isConnectionResetError(int error) {
    return error == ECONNRESET || error == ECONNREFUSED;
}
bool isWouldBlockError(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

long receiveBytes(SocketHandle s, void* buffer, size_t size) {
    return recv(s, buffer, size, 0);
}

// May take only part of the data on a non-blocking socket or one with a send time-out; the caller
// sends the rest.
long sendBytes(SocketHandle s, const void* data, size_t size) {
    return send(s, data, size, MSG_NOSIGNAL);
}

long sendBytesNow(SocketHandle s, const void* data, size_t size) {
    // MSG_DONTWAIT holds for this one call and leaves the socket's blocking mode unchanged.
    return send(s, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool setNonBlocking(SocketHandle s, bool on) {
    // The current flags are read first, so that only O_NONBLOCK changes and the others survive.
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return false;
    return fcntl(s, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

long sendDatagram(SocketHandle s, const void* data, size_t size, const SocketAddress& to) {
    return sendto(s, data, size, MSG_NOSIGNAL, system_sockets::asSockaddr(to), to.length);
}

// Linux takes these two as a byte.
bool setMulticastTtl(SocketHandle s, int ttl) {
    unsigned char value = static_cast<unsigned char>(ttl);
    return setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value) == 0;
}

bool setMulticastLoop(SocketHandle s, bool on) {
    unsigned char value = on ? 1 : 0;
    return setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value) == 0;
}

// Gives one entry per address, so an interface with two IPv4 addresses appears twice. Empty when
// the system's list cannot be read.
std::vector<InterfaceAddress> ipv4InterfaceAddresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // ifa_addr can be null for an interface without an address, so it is tested before the
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        InterfaceAddress entry;
        entry.name = i->ifa_name ? i->ifa_name : "";
        entry.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        entry.address = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        // Without a netmask the entry keeps 0.
        if (i->ifa_netmask)
            entry.netmask = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        out.push_back(entry);
    }
    freeifaddrs(list);
    return out;
}

}  // namespace lmv_platform
