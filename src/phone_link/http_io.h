// Reading request bodies and writing answers on phone connections.
#pragma once

#include <cstddef>
#include <string>

#include "platform/net.h"

// Largest body readBody waits for, whatever Content-Length claims.
inline constexpr int kMaxBodyBytes = 65536;
// Bytes per further read of a body.
inline constexpr size_t kBodyReadChunk = 1024;

// The request's body: what followed the headers in the first read, then, when a
// Content-Length ("Content-Length:" or "content-length:") asks for more, further reads
// until it is complete, the peer stops, or the receive time-out passes. Nothing is cut.
std::string readBody(lmv_platform::SocketHandle socket, const std::string& request);
// readBody's two halves, for readers that wait on many sockets at once: the body bytes of
// the first read, and how long the body should grow (0 without a length header).
std::string bodyInFirstRead(const std::string& request);
size_t bodyTarget(const std::string& request);

// Sends every byte; false at the first send that gives 0 or less.
bool sendAll(lmv_platform::SocketHandle socket, const void* data, size_t size);
inline bool sendAll(lmv_platform::SocketHandle socket, const std::string& text) {
    return sendAll(socket, text.data(), text.size());
}

// A peer's identity: dotted quad for IPv4 and IPv4-mapped IPv6, standard IPv6 text
// otherwise, empty for other families.
std::string peerAddressText(const lmv_platform::SocketAddress& address);
