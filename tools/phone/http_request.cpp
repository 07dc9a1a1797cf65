/*
 * Opens a TCP connection to a numeric address and runs a single HTTP exchange over it. httpRequest
 * gets its socket from connectTcp, sends the whole request, gathers bytes until receiving stops,
 * and splits them at the first blank line. Each request uses a new connection, and whoever calls
 * connectTcp directly owns the socket it returns.
 */
#include "http_request.h"

#include <cstdlib>

#include "platform/net.h"

using namespace lmv_platform;

int connectTcp(const ServerAddress& server, int timeoutMs, std::string* error) {
    SocketAddress address;
    // IPv4 is tried first and IPv6 second; host names are not looked up here, so they must be
    // resolved before this call.
    bool v4 = parseIpv4(server.host, &address, server.port);
    if (!v4 && !parseIpv6(server.host, &address, server.port)) {
        *error = "not an IP address: " + server.host;
        return -1;
    }
    SocketHandle s = openSocket(v4 ? AddressFamily::IPv4 : AddressFamily::IPv6, SocketType::Stream);
    if (s == kInvalidSocket) {
        *error = "cannot make a socket: " + socketErrorText(lastSocketError());
        return -1;
    }
    setReceiveTimeout(s, timeoutMs);
    setSendTimeout(s, timeoutMs);
    setNoDelay(s, true);
    SocketAddress local;
    // The source address must be of the same family as the server's, because it is parsed by the
    // same rule and bound to the same socket. Binding has to come before connecting, which would
    // otherwise pick a local address itself.
    if (!server.source.empty() &&
        (!(v4 ? parseIpv4(server.source, &local) : parseIpv6(server.source, &local)) ||
         !bindSocket(s, local))) {
        *error = "cannot send from " + server.source;
        closeSocket(s);
        return -1;
    }
    if (!connectSocket(s, address)) {
        *error = "no Lumivane server at " + server.host + ":" + std::to_string(server.port) + " (" +
                 socketErrorText(lastSocketError()) + ")";
        closeSocket(s);
        return -1;
    }
    return s;
}

HttpAnswer httpRequest(const ServerAddress& server, const std::string& method,
                       const std::string& target, const std::string& body, int timeoutMs) {
    HttpAnswer answer;
    int s = connectTcp(server, timeoutMs, &answer.error);
    if (s < 0) return answer;
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + server.host + ":" +
                          std::to_string(server.port) + "\r\nUser-Agent: lumivane-phone\r\n";
    if (method == "POST")
        request +=
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n";
    // Asking the server to close marks the end of the answer, which is why the read loop below
    // needs no length.
    request += "Connection: close\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < request.size()) {
        // A send may take only part of the data, so the loop continues from the first unsent byte.
        long n = sendBytes(s, request.data() + sent, request.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string raw;
    char chunk[16384];
    long n;
    while ((n = receiveBytes(s, chunk, sizeof chunk)) > 0)
        raw.append(chunk, static_cast<size_t>(n));
    closeSocket(s);
    size_t headersEnd = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || headersEnd == std::string::npos) {
        answer.error = raw.empty() ? "the server closed the connection without an answer"
                                   : "not an HTTP answer";
        return answer;
    }
    // The status digits start after the nine characters of "HTTP/1.1 ", so "HTTP/1.1 404 Not
    // Found" gives 404. Such an answer still sets ok, and callers judge the status themselves.
    answer.status = std::atoi(raw.c_str() + 9);
    answer.headers = raw.substr(0, headersEnd);
    answer.body = raw.substr(headersEnd + 4);
    answer.ok = true;
    return answer;
}
