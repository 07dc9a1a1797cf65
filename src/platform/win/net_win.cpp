// Sockets over Windows Sockets 2: the parts where Winsock differs from POSIX.
#include <chrono>
#include <thread>

#include "platform/net_system.h"

namespace lmv_platform {

namespace system_sockets {

bool startUp() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void cleanUp() {
    WSACleanup();
}

bool setTimeoutOption(SocketHandle socket, int name, int milliseconds) {
    DWORD value = static_cast<DWORD>(milliseconds);
    return setsockopt(socket, SOL_SOCKET, name, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0;
}

void setLastError(int error) {
    WSASetLastError(error);
}

int acceptNative(SocketHandle s, SocketAddress* peer, socklen_t* length) {
    SOCKET accepted = accept(s, asSockaddr(*peer), length);
    return accepted == INVALID_SOCKET ? -1 : static_cast<int>(accepted);
}

SocketHandle openLocalSocket() {
    SOCKET native = socket(AF_UNIX, SOCK_STREAM, 0);
    return native == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(native);
}

// WSAPoll has poll's shape; an empty set is an error there, so it becomes a plain wait.
int pollSockets(pollfd* sockets, size_t count, int milliseconds) {
    if (count == 0) {
        if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return 0;
    }
    return WSAPoll(sockets, static_cast<ULONG>(count), milliseconds);
}

long receiveFrom(SocketHandle s, void* buffer, size_t size, SocketAddress* from, bool* truncated) {
    socklen_t length = sizeof from->storage;
    long n = recvfrom(s, static_cast<char*>(buffer), static_cast<int>(size), 0, asSockaddr(*from),
                      &length);
    // A datagram longer than the buffer fails with WSAEMSGSIZE; its start is in the buffer.
    bool cut = n < 0 && WSAGetLastError() == WSAEMSGSIZE;
    if (cut) n = static_cast<long>(size);
    from->length = n < 0 ? 0 : static_cast<uint32_t>(length);
    if (truncated) *truncated = cut;
    return n;
}

}  // namespace system_sockets

SocketHandle openSocket(AddressFamily family, SocketType type) {
    int domain = family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
    int kind = type == SocketType::Stream ? SOCK_STREAM : SOCK_DGRAM;
    // Not inherited: a host that launches helper processes must not hand them our sockets.
    // Socket handles are kernel handles, small enough for the int the client registry keeps.
    // Overlapped, as socket() makes them: receive and send time-outs work only on those.
    SOCKET s =
        WSASocketW(domain, kind, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

void closeSocket(SocketHandle socket) {
    if (socket != kInvalidSocket) closesocket(socket);
}

void shutdownSocket(SocketHandle socket) {
    if (socket != kInvalidSocket) shutdown(socket, SD_BOTH);
}

int lastSocketError() {
    return WSAGetLastError();
}

std::string socketErrorText(int error) {
    char buffer[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == '.'))
        buffer[--n] = '\0';
    return buffer;
}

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

bool setNonBlocking(SocketHandle s, bool on) {
    u_long value = on ? 1 : 0;
    return ioctlsocket(s, FIONBIO, &value) == 0;
}

long sendDatagram(SocketHandle s, const void* data, size_t size, const SocketAddress& to) {
    return sendto(s, static_cast<const char*>(data), static_cast<int>(size), 0,
                  system_sockets::asSockaddr(to), static_cast<int>(to.length));
}

// Windows takes these two as a DWORD.
bool setMulticastTtl(SocketHandle s, int ttl) {
    return system_sockets::setIntOption(s, IPPROTO_IP, IP_MULTICAST_TTL, ttl);
}

bool setMulticastLoop(SocketHandle s, bool on) {
    return system_sockets::setIntOption(s, IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0);
}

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
            entry.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            entry.address =
                ntohl(reinterpret_cast<sockaddr_in*>(u->Address.lpSockaddr)->sin_addr.s_addr);
            unsigned prefix = u->OnLinkPrefixLength > 32 ? 32 : u->OnLinkPrefixLength;
            entry.netmask = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
            out.push_back(entry);
        }
    }
    return out;
}
}  // namespace lmv_platform
