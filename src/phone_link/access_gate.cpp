/*
 * Decides from a request's raw text and its peer's address whether a connection may go on. The
 * gate's test reads the headers only for loopback peers, then puts one of two questions to the
 * shared SecurityStore: paired, for a loopback request that looks like a browser's, or trusted,
 * for the rest. Both outcomes are noted in the arrivals record. After a refusal the socket is
 * already answered and closed, so the caller must neither use it nor close it again.
 */
#include "phone_link/access_gate.h"

#include <cctype>

#include "pairing/security_store.h"
#include "phone_link/http_io.h"
#include "phone_link/network_arrivals.h"
#include "platform/clock.h"

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // std::tolower is undefined for negative values other than EOF, so each char goes through
    // unsigned char first; a byte above 127 could otherwise arrive negative.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The value of a header, searched in the header lines of the request; absent -> false.
bool headerValue(std::string_view request, std::string_view name, std::string_view* value) {
    // Without a blank line find gives npos and substr takes the whole text. With one, the last
    // header has no line break after it, which is why a missing lineEnd below still yields a line.
    size_t headersEnd = request.find("\r\n\r\n");
    std::string_view headers = request.substr(0, headersEnd);
    size_t lineStart = headers.find("\r\n");
    while (lineStart != std::string_view::npos) {
        lineStart += 2;
        size_t lineEnd = headers.find("\r\n", lineStart);
        std::string_view line =
            headers.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                        : lineEnd - lineStart);
        size_t colon = line.find(':');
        // The name must fill everything before the colon, so "Hostess: x" does not match "Host".
        // The first match wins when a header is repeated.
        if (colon != std::string_view::npos && equalsIgnoringCase(line.substr(0, colon), name)) {
            std::string_view v = line.substr(colon + 1);
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
            *value = v;
            return true;
        }
        lineStart = lineEnd;
    }
    return false;
}

// True when some header's name begins with `prefix` (any capitals).
bool hasHeaderStartingWith(std::string_view request, std::string_view prefix) {
    std::string_view headers = request.substr(0, request.find("\r\n\r\n"));
    for (size_t at = headers.find("\r\n"); at != std::string_view::npos;
         at = headers.find("\r\n", at)) {
        at += 2;
        // Near the end substr may give fewer characters than the prefix has; the length test in
        // equalsIgnoringCase turns those down.
        std::string_view name = headers.substr(at, prefix.size());
        if (equalsIgnoringCase(name, prefix)) return true;
    }
    return false;
}

bool isPort(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// An IP literal or localhost, optionally with ":port" ("[v6]:port" for IPv6).
bool isLocalHostValue(std::string_view host) {
    lmv_platform::SocketAddress scratch;
    if (!host.empty() && host.front() == '[') {
        // For "[::1]:8080" close is 4, rest is ":8080" and "::1" goes to the parser. The parsed
        // address in scratch is not used; only whether it parsed counts.
        size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && !(rest.front() == ':' && isPort(rest.substr(1)))) return false;
        return lmv_platform::parseIpv6(std::string(host.substr(1, close - 1)), &scratch);
    }
    // "localhost:8080" is cut into "localhost" and port "8080". IPv6 needs its brackets: a bare
    // "::1" would be cut into ":" and port "1", and ":" is no host.
    size_t colon = host.rfind(':');
    if (colon != std::string_view::npos) {
        if (!isPort(host.substr(colon + 1))) return false;
        host = host.substr(0, colon);
    }
    return equalsIgnoringCase(host, "localhost") ||
           lmv_platform::parseIpv4(std::string(host), &scratch);
}

}  // namespace

bool looksLikeBrowserRequest(std::string_view request) {
    // Headers cut off by the first read could hide an Origin or a Host: judge the request
    // only on a whole header block.
    if (request.find("\r\n\r\n") == std::string_view::npos) return true;
    std::string_view value;
    if (headerValue(request, "Origin", &value) || headerValue(request, "Referer", &value) ||
        hasHeaderStartingWith(request, "Sec-Fetch-"))
        return true;
    return !headerValue(request, "Host", &value) || !isLocalHostValue(value);
}

bool accessGatePasses(std::string_view request, const std::string& peer) {
    SecurityStore& store = SecurityStore::instance();
    if (isLoopbackPeer(peer) && looksLikeBrowserRequest(request))
        return store.isAddressPaired(peer);
    return store.isAddressTrusted(peer);
}

bool applyAccessGate(lmv_platform::SocketHandle socket, std::string_view request,
                     const std::string& peer) {
    uint64_t now = lmv_platform::monotonicMilliseconds();
    if (accessGatePasses(request, peer)) {
        networkArrivals().note(ArrivalKind::Request, peer, Refusal::None, now);
        return true;
    }
    SecurityStore& store = SecurityStore::instance();
    store.noteRefusedRequest();
    networkArrivals().note(ArrivalKind::Request, peer,
                           store.wasForgotten(peer) ? Refusal::Forgotten : Refusal::NotPaired, now);
    sendAll(socket, kPairFirstAnswer.data(), kPairFirstAnswer.size());
    lmv_platform::closeSocket(socket);
    return false;
}
