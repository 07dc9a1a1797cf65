// Sockets, as the phone link, the motion receiver and discovery need them.
//
// Everything the subsystems do with the network goes through these helpers, so a Windows
// build only swaps this file's implementation. Handles are plain integers: the stream client
// registry keys clients by them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lmv_platform {

using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

enum class AddressFamily { IPv4, IPv6 };
enum class SocketType { Stream, Datagram };

// An IPv4 or IPv6 socket address, large enough for either.
struct SocketAddress {
    alignas(8) unsigned char storage[128] = {};
    uint32_t length = 0;

    bool isIPv4() const;
    bool isIPv6() const;
    uint16_t port() const;
};

SocketAddress ipv4Address(uint32_t hostOrderAddress, uint16_t port);
SocketAddress ipv4AnyAddress(uint16_t port);
SocketAddress ipv6AnyAddress(uint16_t port);
// Parses dotted IPv4 text; false when it is not valid IPv4 text.
bool parseIpv4(const std::string& text, SocketAddress* out, uint16_t port = 0);
bool parseIpv6(const std::string& text, SocketAddress* out, uint16_t port = 0);
// The 4 or 16 address bytes, in network order; false for the other family.
bool ipv4Bytes(const SocketAddress& address, unsigned char out[4]);
bool ipv6Bytes(const SocketAddress& address, unsigned char out[16]);
std::string formatIpv4(const unsigned char bytes[4]);
// An IPv4 address held as a number in host byte order (as InterfaceAddress holds it).
std::string formatIpv4(uint32_t hostOrder);
std::string formatIpv6(const unsigned char bytes[16]);

// --- process-wide socket start-up -------------------------------------------------------
// The count of socket users. The first acquire runs the system's socket start-up, the last
// release its clean-up. On POSIX there is nothing to start, but the step can be made to
// fail from a test so that callers' failure paths are exercised.
extern std::atomic<int32_t> winsockRefs;
bool acquireWinsock();
void releaseWinsock();
void setSocketStartupFailsForTesting(bool fails);

// --- handles and options ----------------------------------------------------------------
SocketHandle openSocket(AddressFamily family, SocketType type);
void closeSocket(SocketHandle socket);
void shutdownSocket(SocketHandle socket);
int lastSocketError();
std::string socketErrorText(int error);
bool isInterruptedError(int error);
bool isConnectionResetError(int error);
bool isWouldBlockError(int error);

bool setReuseAddress(SocketHandle socket, bool on);
bool setIpv6Only(SocketHandle socket, bool on);
bool setNoDelay(SocketHandle socket, bool on);
bool setReceiveTimeout(SocketHandle socket, int milliseconds);
bool setSendTimeout(SocketHandle socket, int milliseconds);
bool setSendBufferSize(SocketHandle socket, int bytes);
bool setReceiveBufferSize(SocketHandle socket, int bytes);
// Non-blocking: receives and sends return a would-block error instead of waiting.
bool setNonBlocking(SocketHandle socket, bool on);

// A socket bound to `port` on every address: IPv6 with IPv4-mapped peers where the system
// allows it, IPv4 only otherwise. SO_REUSEADDR is on. kInvalidSocket when neither binds.
SocketHandle openDualStackSocket(SocketType type, uint16_t port);

// A listening socket on a local (UNIX-domain) path, for tools' control channels; an old
// socket file at the path is replaced. kInvalidSocket on failure.
SocketHandle openLocalListener(const std::string& path);

// --- connections ------------------------------------------------------------------------
bool bindSocket(SocketHandle socket, const SocketAddress& address);
bool listenOn(SocketHandle socket, int backlog);
SocketHandle acceptConnection(SocketHandle socket, SocketAddress* peer);
bool connectSocket(SocketHandle socket, const SocketAddress& address);
bool localAddressOf(SocketHandle socket, SocketAddress* out);

// Each returns the byte count, 0 when the peer closed, or -1 on error (lastSocketError).
// Sends never raise a broken-pipe signal: a plug-in must not take its host down.
long receiveBytes(SocketHandle socket, void* buffer, size_t size);
long sendBytes(SocketHandle socket, const void* data, size_t size);
// Sends what fits without blocking; -1 with a would-block error when nothing fits.
long sendBytesNow(SocketHandle socket, const void* data, size_t size);

// One socket of a readiness wait: what to wait for in, what happened out.
struct SocketReadiness {
    SocketHandle socket = kInvalidSocket;
    bool wantRead = false;
    bool wantWrite = false;
    bool readable = false;
    bool writable = false;
    bool broken = false;  // error or hang-up: the next receive or send will say which
};
// Waits until at least one socket is ready or `milliseconds` pass (-1: no limit). Returns the
// number of ready sockets, 0 on time-out, -1 on error.
int waitForSockets(SocketReadiness* sockets, size_t count, int milliseconds);

// Makes the next `count` accepts fail with `error`, as running out of descriptors would.
// Returns how many such failures were still owed from an earlier call.
int failAcceptsForTesting(int count, int error);

// Receives one datagram. `truncated` reports a datagram longer than `size` (its excess lost).
long receiveDatagram(SocketHandle socket, void* buffer, size_t size, SocketAddress* from,
                     bool* truncated);
// Makes the next `count` datagram receives fail with `error`, as a broken network stack
// would, so the receive loops' error handling can be tested.
void failDatagramReceivesForTesting(int count, int error);
long sendDatagram(SocketHandle socket, const void* data, size_t size, const SocketAddress& to);

// Reverse lookup of an address's host name; empty when the resolver has only the number.
std::string hostNameOfAddress(const SocketAddress& address);

// --- IPv4 multicast ---
// `interfaceAddress` is the dotted address of the interface to use (0.0.0.0: the default).
bool joinMulticastGroup(SocketHandle socket, const std::string& group,
                        const std::string& interfaceAddress);
bool setMulticastInterface(SocketHandle socket, const std::string& interfaceAddress);
bool setMulticastTtl(SocketHandle socket, int ttl);
bool setMulticastLoop(SocketHandle socket, bool on);

// --- this computer ---
// The computer's name (the host name); empty when the system has none.
std::string computerName();
// The IPv4 addresses the resolver gives for a name, as dotted text, in its order.
std::vector<std::string> resolveIpv4(const std::string& name);

struct InterfaceAddress {
    std::string name;
    uint32_t address = 0;  // IPv4, host byte order
    uint32_t netmask = 0;
    bool loopback = false;  // the software loopback interface
};
// The IPv4 addresses of this computer's interfaces that are up.
std::vector<InterfaceAddress> ipv4InterfaceAddresses();

}  // namespace lmv_platform
