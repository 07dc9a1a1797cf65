/*
 * Drives the mDNS responder and its message code with hand-built packets and no socket. The
 * fixture replaces the responder's view of the network with lambdas: a query goes in through
 * ask(), and whatever would leave the computer lands in `sent`, with log lines in `logged`.
 * ready() has to read the address list first, since answers are built from it. The remaining tests
 * call the response builder and the query parser directly and compare bytes, offsets and limits.
 */
#include "discovery/mdns_responder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>

namespace {

using lmv_mdns::Bytes;
using lmv_platform::SocketAddress;

// A DNS question message: header with `id` and `flags`, then each name with type and class.
struct Question {
    std::vector<std::string> labels;
    uint16_t type;
    // 1 is the Internet class; in mDNS the top bit of a question's class (0x8001) asks for a
    // unicast reply.
    uint16_t cls = 1;
};
// Only the low byte of the question count is written, so at most 255 questions can be described.
// The header is 12 bytes, hence the first name starts at offset 12; tests below patch bytes at
// such fixed offsets to break a message.
Bytes query(const std::vector<Question>& questions, uint16_t id = 0, uint16_t flags = 0) {
    Bytes m = {uint8_t(id >> 8),
               uint8_t(id),
               uint8_t(flags >> 8),
               uint8_t(flags),
               0,
               uint8_t(questions.size()),
               0,
               0,
               0,
               0,
               0,
               0};
    for (const Question& q : questions) {
        lmv_mdns::appendName(m, q.labels);
        m.insert(m.end(),
                 {uint8_t(q.type >> 8), uint8_t(q.type), uint8_t(q.cls >> 8), uint8_t(q.cls)});
    }
    return m;
}

// Takes 22 bytes on the wire: 1+9, 1+4 and 1+5 for the labels with their length bytes, and a
// closing zero.
const std::vector<std::string> kServiceType = {"_lumivane", "_tcp", "local"};

struct Sent {
    Bytes bytes;
    std::string to;  // "address:port"
    // The local address whose interface the packet leaves from.
    std::string interface;
};

// The log callback is a plain variadic function with no context argument, so its lines can only go
// to a global. The fixture's constructor empties it, which keeps one test's lines out of the next.
std::vector<std::string> logged;
void captureLog(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    logged.emplace_back(buffer);
}

std::string endpoint(const SocketAddress& a) {
    unsigned char b[4];
    lmv_platform::ipv4Bytes(a, b);
    return lmv_platform::formatIpv4(b) + ":" + std::to_string(a.port());
}

// Nothing here checks that the text was parsed, so callers must pass a valid dotted IPv4 address.
SocketAddress from(const std::string& address, uint16_t port) {
    SocketAddress a;
    lmv_platform::parseIpv4(address, &a, port);
    return a;
}

class ResponderTest : public testing::Test {
  protected:
    ResponderTest() {
        logged.clear();
        // Reads the member at the time of the call, so a test may change `addresses` as long as it
        // does so before ready().
        network.lanAddresses = [this] { return addresses; };
        // The first two cases return an address the responder lists. The last returns one that is
        // absent from `addresses`, which leaves the responder with no listed interface to match to
        // the querier.
        network.localAddressToward = [](const std::string& to) {
            return to.rfind("10.9.", 0) == 0        ? "10.9.0.1"
                   : to.rfind("192.168.1.", 0) == 0 ? "192.168.1.20"
                                                    : "10.99.0.3";  // a VPN
        };
        network.isOnLocalSubnet = [](const std::string& a) { return a.rfind("203.", 0) != 0; };
        network.send = [this](const Bytes& b, const SocketAddress& to, const std::string& i) {
            sent.push_back({b, endpoint(to), i});
        };
    }

    // A responder with its address list read, as start() would, but no socket: every send
    // goes to `sent`.
    std::unique_ptr<lmv_mdns::Responder> ready() {
        auto r = std::make_unique<lmv_mdns::Responder>("Lumivane - After Effects", "lmv-ae-HOST",
                                                       8254, captureLog, network);
        r->readAddresses();
        return r;
    }

    void ask(lmv_mdns::Responder& r, const Bytes& m, const std::string& source, uint16_t port) {
        r.handlePacket(m.data(), m.size(), from(source, port));
    }

    // The order matters: the first entry is the address given to a peer that matches no listed
    // interface.
    std::vector<std::string> addresses = {"192.168.1.20", "10.9.0.1"};
    lmv_mdns::NetworkView network;
    std::vector<Sent> sent;
};

// The four answer records as the wire shows them, for one address.
Bytes answerFor(const std::string& address) {
    // The TXT data must equal what the responder holds before setTxtRecords is called, because
    // whole messages are compared.
    auto names = lmv_mdns::serviceNames("Lumivane - After Effects", "lmv-ae-HOST");
    return lmv_mdns::buildResponse(names, 8254, {{"app", "aftereffects"}}, address, false);
}

TEST_F(ResponderTest, AQueryFromOurSubnetGetsAMulticastAnswerAndAUnicastCopy) {
    auto r = ready();
    ask(*r, query({{kServiceType, 12}}), "192.168.1.77", 5353);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].to, "224.0.0.251:5353");
    EXPECT_EQ(sent[0].interface, "192.168.1.20");
    EXPECT_EQ(sent[0].bytes, answerFor("192.168.1.20"));
    EXPECT_EQ(sent[1].to, "192.168.1.77:5353");
    EXPECT_EQ(sent[1].bytes, answerFor("192.168.1.20"));
    EXPECT_EQ(logged, std::vector<std::string>{
                          "[LMV mDNS] answered QM query from 192.168.1.77 via 192.168.1.20"});
    sent.clear();
    // Type 1 is an A query for the host name, in lower case although the responder was given
    // "lmv-ae-HOST". The unicast bit changes the log line to QU, but there are still two sends.
    ask(*r, query({{{"lmv-ae-host", "local"}, 1, 0x8001}}), "10.9.3.3", 5353);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].interface, "10.9.0.1") << "answered from the querier's interface";
    EXPECT_EQ(logged.back(), "[LMV mDNS] answered QU query from 10.9.3.3 via 10.9.0.1");
}

TEST_F(ResponderTest, LegacyUnicastGetsTheQueryIdAndQuestionsBack) {
    auto r = ready();
    Bytes m = query({{kServiceType, 12}}, 0xBEEF);
    // A source port other than 5353 marks a resolver that does not speak full mDNS. It gets a
    // single reply, sent to its own port, because it does not listen to the multicast group.
    ask(*r, m, "192.168.1.77", 40000);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, "192.168.1.77:40000");
    // The query's ID, flags 0x8400 (response, authoritative), one question and four answers. After
    // the header come the question bytes as they were received, then the same records as in the
    // multicast answer.
    Bytes expected = {0xBE, 0xEF, 0x84, 0, 0, 1, 0, 4, 0, 0, 0, 0};
    expected.insert(expected.end(), m.begin() + 12, m.end());
    Bytes answer = answerFor("192.168.1.20");
    expected.insert(expected.end(), answer.begin() + 12, answer.end());
    EXPECT_EQ(sent[0].bytes, expected);
    EXPECT_TRUE(logged.empty()) << "legacy queries are not logged";
}

TEST_F(ResponderTest, AQueryFromOffEveryLocalSubnetIsNotAnswered) {
    auto r = ready();
    // Asked from both kinds of port, because the full mDNS and the legacy reply take different
    // forms and the subnet rule must hold for both.
    ask(*r, query({{kServiceType, 12}}), "203.0.113.9", 5353);
    ask(*r, query({{kServiceType, 12}}), "203.0.113.9", 40000);
    EXPECT_TRUE(sent.empty());
}

TEST_F(ResponderTest, AVpnPeerGetsAFullAnnouncementAndACopyForTheFirstAddress) {
    auto r = ready();
    ask(*r, query({{kServiceType, 12}}), "172.20.0.5", 5353);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].interface, "192.168.1.20");
    EXPECT_EQ(sent[0].bytes, answerFor("192.168.1.20"));
    EXPECT_EQ(sent[1].interface, "10.9.0.1");
    EXPECT_EQ(sent[1].bytes, answerFor("10.9.0.1"));
    EXPECT_EQ(sent[2].to, "172.20.0.5:5353");
    EXPECT_EQ(sent[2].bytes, answerFor("192.168.1.20"));
}

TEST_F(ResponderTest, OnlyTheFirst32QueriersAreLogged) {
    auto r = ready();
    // The sources run from .101 to .133, 33 different queriers, of which the last gets no log
    // line. Asking again from .101 adds none either, yet all 34 queries are answered with two
    // packets each.
    for (int i = 1; i <= 33; ++i)
        ask(*r, query({{kServiceType, 12}}), "192.168.1." + std::to_string(100 + i), 5353);
    ask(*r, query({{kServiceType, 12}}), "192.168.1.101", 5353);  // a repeat
    EXPECT_EQ(sent.size(), 34u * 2);
    EXPECT_EQ(logged.size(), 32u);
}

TEST_F(ResponderTest, NothingIsSentWithoutAnAddress) {
    // Has to come before ready(), which is where the list is read.
    addresses.clear();
    auto r = ready();
    ask(*r, query({{kServiceType, 12}}), "192.168.1.77", 5353);
    r->announce(false);
    EXPECT_TRUE(sent.empty());
}

TEST_F(ResponderTest, NewTxtRecordsAreAnnouncedFromEveryAddress) {
    auto r = ready();
    // Without a socket the new records are only stored; the explicit announce() then sends them
    // once per address.
    r->setTxtRecords({{"app", "aftereffects"}, {"controlPort", "8255"}});
    EXPECT_TRUE(sent.empty()) << "not announced before start (no socket)";
    r->announce(false);
    ASSERT_EQ(sent.size(), 2u);
    // Each entry is preceded by its length, and both happen to be 16 bytes (0x10). The literals
    // are split because "\x10a" would be read as one longer hex escape.
    std::string both = std::string("\x10") + "app=aftereffects" + "\x10" + "controlPort=8255";
    EXPECT_NE(std::search(sent[0].bytes.begin(), sent[0].bytes.end(), both.begin(), both.end()),
              sent[0].bytes.end());
}

TEST(MdnsMessage, ResponseBytesAreExact) {
    auto names = lmv_mdns::serviceNames("Lumivane - After Effects", "lmv-ae-HOST");
    Bytes r =
        lmv_mdns::buildResponse(names, 8254, {{"app", "aftereffects"}}, "192.168.1.20", false);
    // ID 0, flags 0x8400, no questions and four answers, in the order PTR, SRV, TXT, A.
    Bytes expected = {0, 0, 0x84, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    auto add = [&](std::initializer_list<uint8_t> bytes) {
        expected.insert(expected.end(), bytes);
    };
    auto addName = [&](const std::vector<std::string>& n) { lmv_mdns::appendName(expected, n); };
    std::vector<std::string> instance = {"Lumivane - After Effects", "_lumivane", "_tcp", "local"};
    std::vector<std::string> host = {"lmv-ae-HOST", "local"};
    addName(kServiceType);
    add({0, 12, 0, 1, 0, 0, 0x11, 0x94, 0, 47});  // PTR IN 4500; the instance name: 47 bytes
    addName(instance);
    addName(instance);
    // The data is 6 bytes of priority, weight and port plus the 19-byte host name (1+11, 1+5,
    // closing zero); 0x203E is 8254. Class 0x8001 carries the cache-flush bit, which the PTR
    // record above lacks because other computers may hold records under the same service name.
    add({0, 33, 0x80, 1, 0, 0, 0, 120, 0, 6 + 19, 0, 0, 0, 0, 0x20, 0x3E});  // SRV 8254
    addName(host);
    addName(instance);
    // 17 bytes of data: the length byte 16 and the 16 characters that follow.
    add({0, 16, 0x80, 1, 0, 0, 0x11, 0x94, 0, 17, 16});
    for (char c : std::string("app=aftereffects")) expected.push_back(uint8_t(c));
    addName(host);
    add({0, 1, 0x80, 1, 0, 0, 0, 120, 0, 4, 192, 168, 1, 20});
    EXPECT_EQ(r, expected);
}

TEST(MdnsMessage, TxtEntriesInKeyOrderLongOnesLeftOutEmptyIsOneZero) {
    auto names = lmv_mdns::serviceNames("I", "h");
    auto txtData = [&](const std::map<std::string, std::string>& txt) {
        Bytes r = lmv_mdns::buildResponse(names, 1, txt, "1.2.3.4", false);
        // Skip header, PTR and SRV records: find the TXT record by its fixed part.
        Bytes fixed = {0, 16, 0x80, 1, 0, 0, 0x11, 0x94};
        // Type, class and TTL together single out the TXT record. The two bytes after these eight
        // are the data length, high byte first. The result is used unchecked, so the record must
        // be present.
        auto at = std::search(r.begin(), r.end(), fixed.begin(), fixed.end());
        size_t length = size_t(at[8]) << 8 | at[9];
        return Bytes(at + 10, at + 10 + static_cast<long>(length));
    };
    // Given in the opposite order, yet "app" comes out first, since a std::map iterates by key.
    Bytes both = txtData({{"controlPort", "8255"}, {"app", "aftereffects"}});
    std::string expected = std::string("\x10") + "app=aftereffects" + "\x10" + "controlPort=8255";
    EXPECT_EQ(both, Bytes(expected.begin(), expected.end()));
    EXPECT_EQ(txtData({}), Bytes{0});
    Bytes withLong = txtData({{"a", std::string(254, 'x')}, {"b", "1"}});  // "a=" + 254: 256
    EXPECT_EQ(withLong, (Bytes{3, 'b', '=', '1'}));
    // "a=" and 253 characters make 255, the largest value a length byte can hold; the length byte
    // itself brings the data to 256.
    EXPECT_EQ(txtData({{"a", std::string(253, 'x')}}).size(), 256u) << "255 bytes still fit";
}

TEST(MdnsMessage, GoodbyesCarryTtlZero) {
    auto names = lmv_mdns::serviceNames("I", "h");
    Bytes normal = lmv_mdns::buildResponse(names, 1, {}, "1.2.3.4", false);
    Bytes goodbye = lmv_mdns::buildResponse(names, 1, {}, "1.2.3.4", true);
    // Must stop the test on a mismatch, as the loop below indexes both messages by the size of the
    // first.
    ASSERT_EQ(normal.size(), goodbye.size());
    size_t differences = 0;
    for (size_t i = 0; i < normal.size(); ++i) differences += normal[i] != goodbye[i];
    // Only the TTLs differ: 4500 (two non-zero bytes), 120 (one), 4500, 120 -> 0.
    EXPECT_EQ(differences, 6u);
}

TEST(MdnsQuery, ParsingCases) {
    auto names = lmv_mdns::serviceNames("Lumivane - After Effects", "lmv-ae-HOST");
    auto parse = [&](const Bytes& m) {
        return lmv_mdns::parseMdnsQuery(m.data(), m.size(), names);
    };
    EXPECT_TRUE(parse(query({{kServiceType, 12}})).matched);
    // Type 255 asks for any record type. DNS names compare without regard to ASCII case.
    EXPECT_TRUE(parse(query({{{"_LUMIVANE", "_TCP", "LOCAL"}, 255}})).matched) << "case";
    EXPECT_TRUE(parse(query({{{"lmv-ae-host", "local"}, 1}})).matched);
    EXPECT_FALSE(parse(query({{{"_other", "_tcp", "local"}, 12}})).matched);
    EXPECT_FALSE(parse(query({{kServiceType, 28}})).matched) << "AAAA";
    EXPECT_FALSE(parse(query({{kServiceType, 12}}, 0, 0x8000)).matched) << "QR set";
    auto qu = parse(query({{kServiceType, 12, 0x8001}}, 0x1234));
    EXPECT_TRUE(qu.matched && qu.unicastRequested);
    EXPECT_EQ(qu.id, 0x1234);
    EXPECT_EQ(qu.questionCount, 1);
    // Offset just past the question: 12 header bytes, the 22-byte name, and 4 for type and class,
    // so 38.
    EXPECT_EQ(qu.questionsEnd, 12u + 22 + 4);

    // The second question points back at the first one's name.
    Bytes compressed = query({{{"_other", "_tcp", "local"}, 12}});
    // query() wrote a count of 1, so the count has to be raised for the appended question to be
    // read. The pointer skips the 7 bytes of "_other" with its length. A count of 2 shows that
    // parsing resumed after the pointer, not after the name it led to.
    compressed[5] = 2;
    compressed.insert(compressed.end(), {0xC0, 12 + 7, 0, 12, 0, 1});  // -> "_tcp.local"
    EXPECT_FALSE(parse(compressed).matched);
    EXPECT_EQ(parse(compressed).questionCount, 2);

    // A pointer to itself: 32 jumps, then the parse ends without that question.
    Bytes loop = query({});
    loop[5] = 1;
    loop.insert(loop.end(), {0xC0, 12, 0, 12, 0, 1});
    auto looped = parse(loop);
    EXPECT_FALSE(looped.matched);
    EXPECT_EQ(looped.questionCount, 0);
    // ...but an earlier question that matched still counts.
    Bytes both = query({{kServiceType, 12}});
    both[5] = 2;
    // The appended name starts here, so pointing at this offset makes it refer to itself. The
    // offset is 38 and fits the pointer's low byte.
    size_t second = both.size();
    both.insert(both.end(), {0xC0, uint8_t(second), 0, 12, 0, 1});
    EXPECT_TRUE(parse(both).matched);

    Bytes truncated = query({{kServiceType, 12}});
    // Cuts the last byte of the class, leaving three of the four bytes that follow the name.
    truncated.resize(truncated.size() - 1);
    EXPECT_FALSE(parse(truncated).matched) << "fixed part cut";
    Bytes badLength = query({{kServiceType, 12}});
    badLength[12] = 0x50;  // 64..191: not a label
    EXPECT_FALSE(parse(badLength).matched);
    // One byte short of a DNS header.
    EXPECT_FALSE(parse(Bytes(11, 0)).matched);
}

TEST(MdnsQuery, ManyLabelsAndQuestionsAreBounded) {
    auto names = lmv_mdns::serviceNames("I", "h");
    // A name with 129 labels ends the parse, so even the valid question behind it is not counted.
    std::vector<std::string> labels(129, "a");
    Bytes many = query({{labels, 12}, {kServiceType, 12}});
    EXPECT_EQ(lmv_mdns::parseMdnsQuery(many.data(), many.size(), names).questionCount, 0);
    // The matching question is the 71st, behind 70 others, so it lies beyond the 64 that are read.
    std::vector<Question> questions(70, Question{{"x"}, 1});
    questions.push_back({kServiceType, 12});
    Bytes lots = query(questions);
    lots[4] = 0;
    lots[5] = 71;
    auto r = lmv_mdns::parseMdnsQuery(lots.data(), lots.size(), names);
    EXPECT_EQ(r.questionCount, 64);
    EXPECT_FALSE(r.matched) << "questions past the 64th are not read";
}

}  // namespace
