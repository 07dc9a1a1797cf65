/*
 * Checks which HTTP requests the server treats as coming from a browser, first on plain text and
 * then over real connections. The table hands raw request text to looksLikeBrowserRequest and
 * needs no server. The fixture test sends similar text to a running server over loopback and
 * compares the answers. That test is one sequence: its refusals must come before the POST /pair
 * near its end, because pairing lets the address through for the rest of the run.
 */
#include "phone_link/access_gate.h"

#include <gtest/gtest.h>

#include "phone_link/server_fixture.h"

namespace {

using lmv_test::ServerTest;

// Compared byte for byte. The answer has no Content-Length, so its body ends where the connection
// closes.
const std::string kPairFirst =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
    "{\"error\":\"pair\",\"message\":\"Pair this phone first: enter the code shown in the "
    "Lumivane panel.\"}";

struct BrowserCase {
    const char* why;
    std::string request;
    bool browser;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrowserCase. Without it a failing case prints as raw bytes.
void PrintTo(const BrowserCase& c, std::ostream* os) {
    *os << c.why;
}

class BrowserRequestTest : public testing::TestWithParam<BrowserCase> {};

TEST_P(BrowserRequestTest, IsRecognised) {
    EXPECT_EQ(looksLikeBrowserRequest(GetParam().request), GetParam().browser) << GetParam().why;
}

// Each header passed in must end with its own CRLF. The CRLF added here is then the blank line
// that closes the header block.
std::string withHeaders(const std::string& headers) {
    return "GET /cameras HTTP/1.1\r\n" + headers + "\r\n";
}

// A request counts as a browser's if it has an Origin, Referer or Sec-Fetch- header, or if its
// Host is missing, malformed or a name other than localhost. The whole host has to match:
// 127.0.0.1.nip.example begins like an address but is a name.
INSTANTIATE_TEST_SUITE_P(
    Requests, BrowserRequestTest,
    testing::Values(
        BrowserCase{"no Host header", withHeaders(""), true},
        BrowserCase{"a phone app: Host with an address", withHeaders("Host: 10.0.0.2:8254\r\n"),
                    false},
        BrowserCase{"header block cut off by the first read",
                    "GET /cameras HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: x", true},
        BrowserCase{"Referer (an image or script load)",
                    withHeaders("Host: 127.0.0.1\r\nReferer: http://a.example/\r\n"), true},
        BrowserCase{"any Sec-Fetch- header",
                    withHeaders("Host: 127.0.0.1\r\nsec-fetch-dest: image\r\n"), true},
        BrowserCase{"Sec-Fetch- inside a value does not count",
                    withHeaders("Host: 127.0.0.1\r\nX-Note: Sec-Fetch-Mode\r\n"), false},
        BrowserCase{"IPv4 host with port", withHeaders("Host: 127.0.0.1:8254\r\n"), false},
        BrowserCase{"LAN IPv4 host", withHeaders("Host: 192.168.1.5\r\n"), false},
        BrowserCase{"localhost with port", withHeaders("Host: localhost:8254\r\n"), false},
        BrowserCase{"localhost in capitals", withHeaders("host: LOCALHOST\r\n"), false},
        BrowserCase{"bracketed IPv6 with port", withHeaders("Host: [::1]:8254\r\n"), false},
        BrowserCase{"bracketed IPv6", withHeaders("Host: [fe80::1]\r\n"), false},
        BrowserCase{"any Origin", withHeaders("Host: 127.0.0.1\r\nOrigin: null\r\n"), true},
        BrowserCase{"Origin in other capitals", withHeaders("ORIGIN: http://a.example\r\n"), true},
        BrowserCase{"a DNS name (rebinding)", withHeaders("Host: attacker.example:8254\r\n"), true},
        BrowserCase{"a name that starts like an address",
                    withHeaders("Host: 127.0.0.1.nip.example\r\n"), true},
        BrowserCase{"localhost subdomain", withHeaders("Host: a.localhost\r\n"), true},
        BrowserCase{"bad port", withHeaders("Host: 127.0.0.1:80x\r\n"), true},
        BrowserCase{"unbracketed IPv6 is not a valid Host", withHeaders("Host: ::1\r\n"), true},
        BrowserCase{"header name inside a value does not count",
                    withHeaders("Host: 127.0.0.1\r\nX-Note: Origin: x\r\n"), false},
        BrowserCase{"Origin after the headers (body) does not count",
                    "POST /camera HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nOrigin: x", false}));

using AccessGateTest = ServerTest;

TEST_F(AccessGateTest, BrowserLikeLoopbackRequestsMustBePaired) {
    // Host is a plain loopback address here, so Origin alone causes the refusal.
    std::string fromPage = "GET /cameras HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nOrigin: http://attacker.example\r\n\r\n";
    EXPECT_EQ(ask(fromPage), kPairFirst);
    EXPECT_TRUE(SecurityStore::instance().isPhoneWaiting()) << "the refusal is noted";
    // No Origin this time: the foreign Host alone must be enough, and the play action in the body
    // must not be carried out.
    std::string rebound =
        "POST /timeline HTTP/1.1\r\nHost: attacker.example\r\n\r\n"
        "{\"action\":\"play\"}";
    EXPECT_EQ(ask(rebound), kPairFirst);
    EXPECT_FALSE(server.hasTimelineAction());
    EXPECT_EQ(ask("GET /stream HTTP/1.1\r\nHost: attacker.example\r\n\r\n"), kPairFirst);
    EXPECT_EQ(server.clientCount(), 0);

    // GET /info is never gated.
    EXPECT_EQ(ask("GET /info HTTP/1.1\r\nOrigin: http://a.example\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK");
    // A native request from loopback passes without pairing.
    EXPECT_EQ(ask("GET /cameras HTTP/1.1\r\nHost: localhost\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK");

    // A request line long enough to push Origin and Host out of the first read.
    std::string longLine = "GET /cameras?" + std::string(2100, 'a') +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://a.example\r\n\r\n";
    // The table above expects true both for a header block that is cut off and for a complete one
    // with an Origin, so the answer is the same however much was read.
    EXPECT_EQ(ask(longLine), kPairFirst);
    // A page's cross-site image load carries no Origin, but Referer and Sec-Fetch- headers.
    std::string imageLoad =
        "GET /invert?pitch=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nSec-Fetch-Dest: image\r\nSec-Fetch-Site: cross-site\r\n"
        "Referer: http://a.example/\r\n\r\n";
    EXPECT_EQ(ask(imageLoad), kPairFirst);
    bool pitch, pan, roll;
    getInvertFlags(&pitch, &pan, &roll);
    // The query asked for pitch=1, so a false flag shows that the gate ran before the handler.
    EXPECT_FALSE(pitch);

    // Once this address has paired in this run, browser-like requests pass too.
    std::string code = SecurityStore::instance().currentCode();
    // This request has no Host and so looks like a browser's, yet /pair has to accept it before
    // pairing.
    ask("POST /pair HTTP/1.1\r\n\r\n{\"code\":\"" + code + "\"}");
    // The same bytes were refused at the start, so only the pairing has changed the answer.
    EXPECT_EQ(ask(fromPage).substr(0, 15), "HTTP/1.1 200 OK");
}

}  // namespace
