/*
 * Turns service names, port and address into the bytes of an mDNS answer, and checks incoming
 * queries for those same names. Both directions share the ServiceNames made by serviceNames:
 * buildResponse writes them out through appendName and appendRecord, while parseMdnsQuery reads
 * each question's name with readName and compares it label by label. Nothing is kept between
 * calls.
 */
#include "discovery/mdns_message.h"

#include "platform/net.h"

namespace lmv_mdns {

namespace {

constexpr size_t kMaxLabelBytes = 63;
constexpr size_t kHeaderBytes = 12;
constexpr uint16_t kResponseFlags = 0x8400;  // response, authoritative answer
constexpr uint32_t kPtrTtl = 4500, kSrvTtl = 120, kTxtTtl = 4500, kATtl = 120;

// High byte first, the network order DNS uses: 0x8400 becomes 84 00.
void put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(Bytes& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}

// Reads two bytes; the caller must have checked that both lie inside the message.
uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// DNS names ignore the case of ASCII letters, so "_TCP" equals "_tcp"; other bytes must match
// exactly.
bool labelsEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool namesEqual(const Name& a, const Name& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!labelsEqual(a[i], b[i])) return false;
    return true;
}

}  // namespace

ServiceNames serviceNames(const std::string& instanceName, const std::string& hostLabel) {
    return {{"_lumivane", "_tcp", "local"},
            {instanceName, "_lumivane", "_tcp", "local"},
            {hostLabel, "local"}};
}

// Each label follows its length byte, and a zero ends the name: "local" becomes 05 6C 6F 63 61 6C
// 00. The cut to 63 keeps the top two bits of the length clear; set, they would mark a compression
// pointer.
void appendName(Bytes& out, const Name& name) {
    for (const std::string& label : name) {
        size_t n = std::min(label.size(), kMaxLabelBytes);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), label.begin(), label.begin() + static_cast<long>(n));
    }
    out.push_back(0);
}

void appendRecord(Bytes& out, const Name& owner, uint16_t type, uint16_t cls, uint32_t ttl,
                  const Bytes& data) {
    appendName(out, owner);
    put16(out, type);
    put16(out, cls);
    put32(out, ttl);
    put16(out, static_cast<uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

Bytes buildResponse(const ServiceNames& names, uint16_t port,
                    const std::map<std::string, std::string>& txt, const std::string& address,
                    bool goodbye) {
    Bytes out;
    // The header is six 16-bit fields: ID, flags, then the counts of questions, answers, authority
    // and additional records. The 4 must match the number of appendRecord calls below.
    put16(out, 0);
    put16(out, kResponseFlags);
    put16(out, 0);
    put16(out, 4);
    put16(out, 0);
    put16(out, 0);

    // Each record's data is built in a buffer of its own, because its length is written before it.
    Bytes ptr;
    appendName(ptr, names.instance);
    // The only record without the cache-flush bit: other computers may offer the same service
    // type, and flushing would drop their PTR records from a listener's cache.
    appendRecord(out, names.serviceType, kTypePtr, kClassIn, goodbye ? 0 : kPtrTtl, ptr);

    Bytes srv;
    // Priority and weight, both 0, come before the port in SRV data.
    put16(srv, 0);
    put16(srv, 0);
    put16(srv, port);
    appendName(srv, names.host);
    appendRecord(out, names.instance, kTypeSrv, kClassInFlush, goodbye ? 0 : kSrvTtl, srv);

    Bytes text;
    for (const auto& [key, value] : txt) {
        std::string entry = key + "=" + value;
        if (entry.size() >= 256) continue;  // does not fit a length byte
        text.push_back(static_cast<uint8_t>(entry.size()));
        text.insert(text.end(), entry.begin(), entry.end());
    }
    // TXT data may not be empty; one zero length byte stands for no entries.
    if (text.empty()) text.push_back(0);
    appendRecord(out, names.instance, kTypeTxt, kClassInFlush, goodbye ? 0 : kTxtTtl, text);

    Bytes a(4, 0);
    lmv_platform::SocketAddress parsed;
    if (lmv_platform::parseIpv4(address, &parsed)) lmv_platform::ipv4Bytes(parsed, a.data());
    appendRecord(out, names.host, kTypeA, kClassInFlush, goodbye ? 0 : kATtl, a);
    return out;
}

bool readName(const uint8_t* m, size_t size, size_t offset, Name* labels, size_t* next) {
    size_t pos = offset;
    size_t resumeAt = 0;  // after the first pointer; 0 while none was followed
    int pointers = 0;
    for (;;) {
        if (pos >= size) return false;  // the name runs to the end
        uint8_t length = m[pos];
        if (length == 0) {
            *next = resumeAt ? resumeAt : pos + 1;
            return true;
        }
        if ((length & 0xC0) == 0xC0) {
            // The limit on pointers is what ends a name whose pointers form a loop.
            if (pos + 1 >= size || pointers == kMaxPointers) return false;
            ++pointers;
            // Only the first pointer sets where reading resumes, since what later ones lead to
            // lies elsewhere in the message.
            if (!resumeAt) resumeAt = pos + 2;
            // The low 14 bits are an offset from the start of the message: C0 0C leads to byte 12,
            // just after the header.
            size_t target = static_cast<size_t>(length & 0x3F) << 8 | m[pos + 1];
            if (target >= size) return false;
            pos = target;
            continue;
        }
        if (length >= 64) return false;  // 64..191: not a label length
        if (pos + 1 + length > size) return false;
        labels->emplace_back(reinterpret_cast<const char*>(m + pos + 1), length);
        if (labels->size() > kMaxLabels) return false;
        pos += 1 + length;
    }
}

MdnsQueryMatch parseMdnsQuery(const uint8_t* m, size_t size, const ServiceNames& names) {
    MdnsQueryMatch result;
    // The top bit of the third byte marks a response; those are ignored, as are messages too short
    // for a header.
    if (size < kHeaderBytes || (m[2] & 0x80) != 0) return result;
    uint16_t questions = get16(m + 4);
    if (questions == 0) return result;
    result.id = get16(m);
    const Name* ours[] = {&names.serviceType, &names.instance, &names.host};

    size_t offset = kHeaderBytes;
    for (int q = 0; q < questions && q < kMaxQuestions; ++q) {
        if (offset >= size) return result;
        Name name;
        size_t fixedAt;
        // A broken question ends the reading, but matches found in earlier ones are kept.
        if (!readName(m, size, offset, &name, &fixedAt)) return result;
        // Type and class, two bytes each, must follow the name.
        if (fixedAt + 4 > size) return result;
        ++result.questionCount;
        result.questionsEnd = fixedAt + 4;
        uint16_t type = get16(m + fixedAt);
        // In a question the top bit of the class asks for a unicast reply.
        bool unicast = (m[fixedAt + 2] & 0x80) != 0;
        if (type == kTypeA || type == kTypePtr || type == kTypeTxt || type == kTypeSrv ||
            type == kTypeAny) {
            for (const Name* candidate : ours) {
                if (!namesEqual(name, *candidate)) continue;
                result.matched = true;
                if (unicast) result.unicastRequested = true;
                break;
            }
        }
        offset = result.questionsEnd;
    }
    return result;
}

}  // namespace lmv_mdns
