// mDNS messages (RFC 1035 wire format, RFC 6762/6763 usage): the four-record answer that
// advertises the service, and the reading of incoming queries. Pure functions on bytes, so
// tests and fuzzers feed them directly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lmv_mdns {

using Name = std::vector<std::string>;  // labels
using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kTypeA = 1;
inline constexpr uint16_t kTypePtr = 12;
inline constexpr uint16_t kTypeTxt = 16;
inline constexpr uint16_t kTypeSrv = 33;
inline constexpr uint16_t kTypeAny = 255;
inline constexpr uint16_t kClassIn = 0x0001;
inline constexpr uint16_t kClassInFlush = 0x8001;

// Limits on reading a query: questions per message, labels per name, pointers per name.
inline constexpr int kMaxQuestions = 64;
inline constexpr size_t kMaxLabels = 128;
inline constexpr int kMaxPointers = 32;

struct ServiceNames {
    Name serviceType;  // _lumivane._tcp.local
    Name instance;     // <instance>._lumivane._tcp.local
    Name host;         // <host label>.local
};
ServiceNames serviceNames(const std::string& instanceName, const std::string& hostLabel);

// One resource record: owner name in full (labels cut to 63 bytes, no compression), type,
// class, TTL, data length, data.
void appendRecord(Bytes& out, const Name& owner, uint16_t type, uint16_t cls, uint32_t ttl,
                  const Bytes& data);
void appendName(Bytes& out, const Name& name);

// The response for one local address: header (ID 0, flags 0x8400, four answers), then PTR,
// SRV, TXT and A records; all TTLs 0 for a goodbye.
Bytes buildResponse(const ServiceNames& names, uint16_t port,
                    const std::map<std::string, std::string>& txt, const std::string& address,
                    bool goodbye);

// Reads a name, possibly compressed, at `offset`: at most kMaxPointers pointers and
// kMaxLabels labels, every byte inside the message, no label length of 64 to 191. `next` gets
// the offset where the name's own bytes end (just after the first pointer when one was
// followed). False on any fault.
bool readName(const uint8_t* message, size_t size, size_t offset, Name* labels, size_t* next);

struct MdnsQueryMatch {
    bool matched = false;
    bool unicastRequested = false;
    uint16_t id = 0;
    uint16_t questionCount = 0;  // questions read completely
    size_t questionsEnd = 12;    // offset after the last of them
};

// Reads a query's questions (bounded by the limits above) and tells whether one asks for any
// of our three names with type A, PTR, TXT, SRV or ANY.
MdnsQueryMatch parseMdnsQuery(const uint8_t* message, size_t size, const ServiceNames& names);

}  // namespace lmv_mdns
