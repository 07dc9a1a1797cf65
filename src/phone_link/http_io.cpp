/*
 * Grows a request's first read into its whole body, writes answers out in full, and turns peer
 * addresses into text. readBody starts with what bodyInFirstRead finds after the blank line, then
 * receives until it reaches the length from bodyTarget. No state is kept between calls, and the
 * socket stays open for the caller to close.
 */
#include "phone_link/http_io.h"

#include <climits>
#include <cstdlib>
#include <cstring>

using namespace lmv_platform;

namespace {

// atoi's reading: leading blanks, an optional sign, digits; clamped instead of overflowing.
long long atoiPrefix(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' ||
           *text == '\r')
        ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    long long value = 0;
    while (*text >= '0' && *text <= '9') {
        // Past 2^40 further digits are skipped, so value stays below about 1.1e13: no overflow,
        // yet still far above kMaxBodyBytes.
        if (value < (1LL << 40)) value = value * 10 + (*text - '0');
        ++text;
    }
    return negative ? -value : value;
}

}  // namespace

std::string bodyInFirstRead(const std::string& request) {
    size_t headersEnd = request.find("\r\n\r\n");
    return headersEnd == std::string::npos ? "" : request.substr(headersEnd + 4);
}

size_t bodyTarget(const std::string& request) {
    size_t key = request.find("Content-Length:");
    if (key == std::string::npos) key = request.find("content-length:");
    if (key == std::string::npos) return 0;
    // A value past 32 bits, or negative, is treated like an oversized length.
    long long n = atoiPrefix(request.c_str() + key + 15);
    // -5 and 70000 both give 65536, 300 gives 300, and a value without digits gives 0.
    return n >= 0 && n <= kMaxBodyBytes ? static_cast<size_t>(n) : kMaxBodyBytes;
}

std::string readBody(SocketHandle socket, const std::string& request) {
    std::string body = bodyInFirstRead(request);
    size_t target = bodyTarget(request);
    char chunk[kBodyReadChunk];
    // The target is a minimum: the last chunk may carry the body past it.
    while (body.size() < target) {
        long got = receiveBytes(socket, chunk, sizeof chunk);
        if (got <= 0) break;
        body.append(chunk, static_cast<size_t>(got));
    }
    return body;
}

bool sendAll(SocketHandle socket, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        long sent = sendBytes(socket, bytes, size);
        if (sent <= 0) return false;
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

std::string peerAddressText(const SocketAddress& address) {
    unsigned char v4[4];
    if (ipv4Bytes(address, v4)) return formatIpv4(v4);
    unsigned char v6[16];
    if (!ipv6Bytes(address, v6)) return {};
    static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(v6, kMappedPrefix, sizeof kMappedPrefix) == 0) return formatIpv4(v6 + 12);
    return formatIpv6(v6);
}
