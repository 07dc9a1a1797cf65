// What the socket services need from the system's socket library, for net.cpp and the one
// file per system that implements it (net_posix.cpp, win/net_win.cpp). Not for other users:
// everything else goes through platform/net.h.
#pragma once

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
using pollfd = WSAPOLLFD;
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

#include "platform/net.h"

namespace lmv_platform::system_sockets {

inline const sockaddr* asSockaddr(const SocketAddress& a) {
    return reinterpret_cast<const sockaddr*>(a.storage);
}
inline sockaddr* asSockaddr(SocketAddress& a) {
    return reinterpret_cast<sockaddr*>(a.storage);
}
inline bool setIntOption(SocketHandle socket, int level, int name, int value) {
    return setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value) ==
           0;
}

// The socket library's start and end (nothing to do on POSIX).
bool startUp();
void cleanUp();
bool setTimeoutOption(SocketHandle socket, int name, int milliseconds);
void setLastError(int error);
// accept(2) with the new socket not inherited; -1 on failure.
int acceptNative(SocketHandle socket, SocketAddress* peer, socklen_t* length);
// A local (AF_UNIX) stream socket, not inherited.
SocketHandle openLocalSocket();
// poll(2) over the system's poll; an empty set just waits.
int pollSockets(pollfd* sockets, size_t count, int milliseconds);
// One datagram into `buffer`: its length (the buffer's size when cut), or -1.
long receiveFrom(SocketHandle socket, void* buffer, size_t size, SocketAddress* from,
                 bool* truncated);

}  // namespace lmv_platform::system_sockets
