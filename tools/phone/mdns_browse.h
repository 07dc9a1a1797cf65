// Finding Lumivane computers: one DNS-SD query for _lumivane._tcp.local, sent to the mDNS
// group (or to one address) from an ordinary port, so responders answer us directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FoundService {
    std::string instance;  // e.g. "Lumivane - After Effects"
    std::string host;      // target host name
    std::string address;   // IPv4
    uint16_t port = 0;
    std::string controlPort;  // from TXT; empty when absent
    std::string app;
};

// Collects answers for `timeoutMs`. `target` empty: the multicast group.
std::vector<FoundService> browseLumivane(const std::string& target, int timeoutMs,
                                         std::string* error);

// Reads the records of one DNS response into services (exposed for tests).
void readServiceRecords(const uint8_t* message, size_t size, std::vector<FoundService>* found);
