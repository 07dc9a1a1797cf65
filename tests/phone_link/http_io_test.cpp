#include "phone_link/http_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/net.h"

namespace {

// A connected pair: the server end (with the server's 500 ms receive time-out) and the
// client end the test writes to.
struct SocketPair {
    SocketPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        server = fds[0];
        client = fds[1];
        lmv_platform::setReceiveTimeout(server, 500);
    }
    ~SocketPair() {
        close(server);
        if (client >= 0) close(client);
    }
    void send(const std::string& s) {
        ASSERT_EQ(write(client, s.data(), s.size()), (ssize_t)s.size());
    }
    void closeClient() {
        close(client);
        client = -1;
    }
    int server, client;
};

TEST(ReadBody, LengthCases) {
    {
        SocketPair p;  // complete in the first read
        EXPECT_EQ(readBody(p.server, "POST /x\r\nContent-Length: 3\r\n\r\nabc"), "abc");
    }
    {
        SocketPair p;  // the rest arrives later
        p.send("defgh");
        EXPECT_EQ(readBody(p.server, "POST /x\r\nContent-Length: 8\r\n\r\nabc"), "abcdefgh");
    }
    {
        SocketPair p;  // nothing is cut: more than the length in the first read
        EXPECT_EQ(readBody(p.server, "POST /x\r\nContent-Length: 1\r\n\r\nabc"), "abc");
    }
    {
        SocketPair p;  // no length header: the first read's body only
        p.send("later");
        EXPECT_EQ(readBody(p.server, "POST /x\r\n\r\nabc"), "abc");
    }
    {
        SocketPair p;  // other capitals are not recognised
        p.send("later");
        EXPECT_EQ(readBody(p.server, "POST /x\r\nCONTENT-LENGTH: 8\r\n\r\nabc"), "abc");
    }
    {
        SocketPair p;  // lower-case form is
        p.send("defgh");
        EXPECT_EQ(readBody(p.server, "POST /x\r\ncontent-length: 8\r\n\r\nabc"), "abcdefgh");
    }
    {
        SocketPair p;  // first read ended inside the headers: the rest of them is body
        p.send("X: y\r\n\r\nab");
        EXPECT_EQ(readBody(p.server, "POST /x\r\nContent-Length: 10\r\n"), "X: y\r\n\r\nab");
    }
}

TEST(ReadBody, NegativeOrHugeLengthsReadUntilThePeerStops) {
    for (const char* length : {"-5", "999999", "99999999999999999999"}) {
        SocketPair p;
        p.send(std::string(3000, 'x'));
        p.closeClient();
        std::string request = std::string("POST /x\r\nContent-Length: ") + length + "\r\n\r\n";
        EXPECT_EQ(readBody(p.server, request).size(), 3000u) << length;
    }
    SocketPair p;  // and never past 65536 bytes
    std::thread writer([&] { p.send(std::string(70000, 'y')); });
    std::string body = readBody(p.server, "POST /x\r\nContent-Length: 999999\r\n\r\n");
    EXPECT_GE(body.size(), 65536u);
    EXPECT_LT(body.size(), 65536u + 1024u);
    std::string rest(70000 - body.size(), '\0');  // let the writer finish
    size_t got = 0;
    while (got < rest.size()) {
        ssize_t n = read(p.server, rest.data() + got, rest.size() - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    writer.join();
}

TEST(ReadBody, StopsAfterTheReceiveTimeOut) {
    SocketPair p;  // the peer claims 100 bytes but sends 3 and then nothing
    p.send("abc");
    EXPECT_EQ(readBody(p.server, "POST /x\r\nContent-Length: 100\r\n\r\n"), "abc");
}

TEST(PeerAddressText, FormsForEachFamily) {
    using namespace lmv_platform;
    SocketAddress a;
    ASSERT_TRUE(parseIpv4("192.168.1.20", &a));
    EXPECT_EQ(peerAddressText(a), "192.168.1.20");
    ASSERT_TRUE(parseIpv6("::ffff:127.0.0.1", &a));
    EXPECT_EQ(peerAddressText(a), "127.0.0.1");
    ASSERT_TRUE(parseIpv6("fe80::1:2", &a));
    EXPECT_EQ(peerAddressText(a), "fe80::1:2");
    ASSERT_TRUE(parseIpv6("::1", &a));
    EXPECT_EQ(peerAddressText(a), "::1");
    EXPECT_EQ(peerAddressText(SocketAddress{}), "");
}

}  // namespace
