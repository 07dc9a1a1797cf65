/*
 * Sends a single mDNS question and collects the services named in the replies until the time is
 * up. browseLumivane owns the socket and the deadline, and hands each datagram to
 * readServiceRecords, which joins the PTR, SRV, TXT and A records of that message into services.
 * An answer without a usable address takes the sender's, and repeats are dropped before the list
 * is returned.
 */
#include "mdns_browse.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "discovery/mdns_message.h"
#include "platform/net.h"

using namespace lmv_platform;

namespace {

// DNS numbers have the high byte first: 0x14 0xE9 reads as 5353.
uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

std::string joined(const std::vector<std::string>& labels, size_t from = 0) {
    std::string text;
    for (size_t i = from; i < labels.size(); ++i) text += (i > from ? "." : "") + labels[i];
    return text;
}

// DNS names ignore letter case, so the last three labels are compared in lower case. A leading
// instance label is allowed, and callers check for exactly four labels when they need one.
bool endsWithService(const std::vector<std::string>& labels) {
    if (labels.size() < 3) return false;
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    size_t n = labels.size();
    return lower(labels[n - 3]) == "_lumivane" && lower(labels[n - 2]) == "_tcp" &&
           lower(labels[n - 1]) == "local";
}

std::vector<uint8_t> ptrQuery() {
    // The twelve header bytes hold an id, zero flags for a query, a question count of 1 and three
    // zero record counts.
    std::vector<uint8_t> m = {0x4C, 0x4D, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    lmv_mdns::appendName(m, {"_lumivane", "_tcp", "local"});
    m.insert(m.end(), {0, lmv_mdns::kTypePtr, 0, lmv_mdns::kClassIn});
    return m;
}

}  // namespace

// Services already in the list are merged with those in the message. A message that breaks off or
// has a bad name makes it return early, with the list left as it was.
void readServiceRecords(const uint8_t* m, size_t size, std::vector<FoundService>* found) {
    // A DNS header takes 12 bytes, and the top bit of the third marks a response, so queries from
    // other machines are ignored.
    if (size < 12 || !(m[2] & 0x80)) return;
    size_t questions = get16(m + 4);
    // Answer, authority and additional records share one layout and are read as a single run,
    // because responders often put SRV, TXT and A records in the additional part.
    size_t records = static_cast<size_t>(get16(m + 6)) + get16(m + 8) + get16(m + 10);
    size_t pos = 12;
    for (size_t q = 0; q < questions; ++q) {
        std::vector<std::string> ignored;
        if (!lmv_mdns::readName(m, size, pos, &ignored, &pos) || pos + 4 > size) return;
        pos += 4;
    }
    std::map<std::string, FoundService> byInstance;
    std::map<std::string, std::string> addressOfHost;
    for (const FoundService& f : *found) byInstance[f.instance] = f;
    for (size_t r = 0; r < records; ++r) {
        std::vector<std::string> owner;
        // Ten fixed bytes follow the owner name: type, class, a four-byte lifetime and the data
        // length, which is why the length sits at offset 8.
        if (!lmv_mdns::readName(m, size, pos, &owner, &pos) || pos + 10 > size) return;
        uint16_t type = get16(m + pos);
        size_t length = get16(m + pos + 8);
        size_t data = pos + 10;
        if (data + length > size) return;
        // The position moves to the next record before this one is interpreted, so unknown types
        // and odd contents are stepped over.
        pos = data + length;
        if (type == 12 && endsWithService(owner)) {  // PTR
            std::vector<std::string> target;
            size_t ignored;
            if (lmv_mdns::readName(m, size, data, &target, &ignored) && endsWithService(target) &&
                target.size() == 4)
                byInstance[target[0]].instance = target[0];
        } else if (type == 33 && endsWithService(owner) && owner.size() == 4 && length >= 7) {
            FoundService& f = byInstance[owner[0]];
            f.instance = owner[0];
            // SRV data starts with two-byte priority and weight fields, which puts the port at
            // offset 4 and the host name at 6. That name needs at least one byte, hence the
            // minimum length of 7.
            f.port = get16(m + data + 4);
            std::vector<std::string> host;
            size_t ignored;
            if (lmv_mdns::readName(m, size, data + 6, &host, &ignored)) f.host = joined(host);
        } else if (type == 16 && endsWithService(owner) && owner.size() == 4) {
            FoundService& f = byInstance[owner[0]];
            f.instance = owner[0];
            // TXT data is a row of strings, each led by a length byte: a 16 is followed by the 16
            // characters of "controlPort=8080", and the next string starts 17 bytes on. A string
            // reaching past the record ends the loop.
            for (size_t i = data; i < data + length;) {
                size_t n = m[i];
                if (i + 1 + n > data + length) break;
                std::string entry(reinterpret_cast<const char*>(m + i + 1), n);
                size_t eq = entry.find('=');
                if (eq != std::string::npos) {
                    if (entry.substr(0, eq) == "controlPort") f.controlPort = entry.substr(eq + 1);
                    if (entry.substr(0, eq) == "app") f.app = entry.substr(eq + 1);
                }
                i += 1 + n;
            }
        } else if (type == 1 && length == 4) {
            // Addresses are set aside by host name and matched after the loop, since an A record
            // may come before the SRV record that names its host.
            addressOfHost[joined(owner)] = formatIpv4(m + data);
        }
    }
    found->clear();
    for (auto& [name, f] : byInstance) {
        if (f.address.empty() && addressOfHost.count(f.host)) f.address = addressOfHost[f.host];
        found->push_back(f);
    }
}

std::vector<FoundService> browseLumivane(const std::string& target, int timeoutMs,
                                         std::string* error) {
    std::vector<FoundService> found;
    SocketAddress to;
    if (!parseIpv4(target.empty() ? "224.0.0.251" : target, &to, 5353)) {
        *error = "not an IPv4 address: " + target;
        return found;
    }
    SocketHandle s = openSocket(AddressFamily::IPv4, SocketType::Datagram);
    if (s == kInvalidSocket) {
        *error = "cannot make a socket";
        return found;
    }
    setMulticastTtl(s, 255);
    auto query = ptrQuery();
    if (sendDatagram(s, query.data(), query.size(), to) < 0) {
        *error = "cannot send the query: " + socketErrorText(lastSocketError());
        closeSocket(s);
        return found;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> buffer(9000);
    for (;;) {
        // The time left is worked out anew for each receive, so steady traffic cannot stretch the
        // wait past the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        setReceiveTimeout(s, static_cast<int>(left));
        SocketAddress from;
        long n = receiveDatagram(s, buffer.data(), buffer.size(), &from, nullptr);
        // A timeout or a failed receive is not an error here; the deadline check at the top of the
        // loop ends the search.
        if (n <= 0) continue;
        std::vector<FoundService> fromThis;
        readServiceRecords(buffer.data(), static_cast<size_t>(n), &fromThis);
        unsigned char bytes[4];
        for (FoundService& f : fromThis) {
            if (f.address.empty() && ipv4Bytes(from, bytes)) f.address = formatIpv4(bytes);
            // Instance and address together identify an entry, so two computers with the same
            // instance name both stay in the list.
            auto same = std::find_if(found.begin(), found.end(), [&](const FoundService& g) {
                return g.instance == f.instance && g.address == f.address;
            });
            if (same == found.end()) found.push_back(f);
        }
    }
    closeSocket(s);
    return found;
}
