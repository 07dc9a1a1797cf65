// One HTTP/1.1 exchange as a phone makes it: connect, send, read until the server closes.
#pragma once

#include <cstdint>
#include <string>

struct ServerAddress {
    std::string host;  // IPv4 or IPv6 text
    uint16_t port = LMV_PHONE_SERVER_PORT;
    std::string source;  // local address to send from; empty: the system's choice
};

struct HttpAnswer {
    bool ok = false;    // a complete answer arrived
    std::string error;  // why not
    int status = 0;
    std::string headers;
    std::string body;
};

HttpAnswer httpRequest(const ServerAddress& server, const std::string& method,
                       const std::string& target, const std::string& body = "",
                       int timeoutMs = 5000);

// A connected TCP socket, or -1 with `error` set.
int connectTcp(const ServerAddress& server, int timeoutMs, std::string* error);
