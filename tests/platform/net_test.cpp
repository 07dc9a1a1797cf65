/*
 * Runs the socket layer against the real loopback interface, with both ends of each exchange in
 * the test's own thread. Listeners and receivers bind to port 0 and then ask for the port the
 * system chose, so tests do not compete for a fixed one. The remaining tests cover the counted
 * socket start-up and the conversion of addresses to and from text.
 */
#include "platform/net.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/scoped_fault.h"
#include "support/socket_user.h"

namespace {

using namespace lmv_platform;

TEST(SocketStartup, CountsUsersAndUndoesAFailedStart) {
    // Other users in the process may already hold a count, so the checks are relative to this
    // value.
    int32_t before = winsockRefs.load();
    ASSERT_TRUE(acquireWinsock());
    ASSERT_TRUE(acquireWinsock());
    EXPECT_EQ(winsockRefs.load(), before + 2);
    releaseWinsock();
    releaseWinsock();
    EXPECT_EQ(winsockRefs.load(), before);

    // It is the first start that is made to fail, so this part needs a count of zero.
    if (before == 0) {
        auto failing = lmv_test::socketStartupFails();
        EXPECT_FALSE(acquireWinsock());
        EXPECT_EQ(winsockRefs.load(), 0) << "a failed first start leaves the count as it was";
    }
}

TEST(Sockets, DualStackListenerSeesAnIpv4PeerAsMapped) {
    lmv_test::SocketUser sockets;
    SocketHandle listener = openSocket(AddressFamily::IPv6, SocketType::Stream);
    ASSERT_NE(listener, kInvalidSocket);
    // This has to come before the bind, since a bound socket no longer accepts the change. With it
    // off, the IPv6 listener also takes IPv4 clients.
    setIpv6Only(listener, false);
    ASSERT_TRUE(bindSocket(listener, ipv6AnyAddress(0)));
    ASSERT_TRUE(listenOn(listener, 8));
    SocketAddress bound;
    ASSERT_TRUE(localAddressOf(listener, &bound));
    ASSERT_NE(bound.port(), 0);

    SocketHandle client = openSocket(AddressFamily::IPv4, SocketType::Stream);
    SocketAddress target;
    ASSERT_TRUE(parseIpv4("127.0.0.1", &target, bound.port()));
    ASSERT_TRUE(connectSocket(client, target));
    SocketAddress peer;
    SocketHandle accepted = acceptConnection(listener, &peer);
    ASSERT_NE(accepted, kInvalidSocket);
    unsigned char bytes[16];
    ASSERT_TRUE(ipv6Bytes(peer, bytes));
    // A dual-stack socket shows an IPv4 peer inside the ::ffff:0:0/96 range, with the four IPv4
    // bytes at the end.
    EXPECT_EQ(formatIpv6(bytes), "::ffff:127.0.0.1");

    EXPECT_EQ(sendBytes(client, "hi", 2), 2);
    char buffer[8] = {};
    EXPECT_EQ(receiveBytes(accepted, buffer, sizeof buffer), 2);
    closeSocket(client);
    EXPECT_EQ(receiveBytes(accepted, buffer, sizeof buffer), 0) << "peer closed";
    // Writing to a closed peer must fail, not kill the process with a signal.
    long result = 0;
    // The first write after the peer has closed can still succeed, because the reset comes back
    // only afterwards. The loop therefore writes until one fails, at most 100 times.
    for (int i = 0; i < 100 && result >= 0; ++i) result = sendBytes(accepted, buffer, 8);
    EXPECT_LT(result, 0);
    closeSocket(accepted);
    closeSocket(listener);
}

TEST(Sockets, AnOversizedDatagramIsReportedAsTruncated) {
    lmv_test::SocketUser sockets;
    SocketHandle receiver = openSocket(AddressFamily::IPv4, SocketType::Datagram);
    ASSERT_TRUE(bindSocket(receiver, ipv4Address(0x7F000001, 0)));
    SocketAddress bound;
    ASSERT_TRUE(localAddressOf(receiver, &bound));
    SocketHandle sender = openSocket(AddressFamily::IPv4, SocketType::Datagram);
    std::string big(300, 'x');
    ASSERT_EQ(sendDatagram(sender, big.data(), big.size(), bound), 300);
    ASSERT_EQ(sendDatagram(sender, "small", 5, bound), 5);

    char buffer[256];
    SocketAddress from;
    bool truncated = false;
    // The 300-byte datagram fills the 256-byte buffer and its last 44 bytes are dropped. The next
    // receive must return "small", not that tail.
    EXPECT_EQ(receiveDatagram(receiver, buffer, sizeof buffer, &from, &truncated), 256);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(receiveDatagram(receiver, buffer, sizeof buffer, &from, &truncated), 5);
    // The flag still holds true from the call before, so a whole datagram has to clear it.
    EXPECT_FALSE(truncated);
    unsigned char bytes[4];
    ASSERT_TRUE(ipv4Bytes(from, bytes));
    EXPECT_EQ(formatIpv4(bytes), "127.0.0.1");
    closeSocket(sender);
    closeSocket(receiver);
}

TEST(Sockets, ReceiveTimeOutEndsAWaitWithAnError) {
    lmv_test::SocketUser sockets;
    SocketHandle receiver = openSocket(AddressFamily::IPv4, SocketType::Datagram);
    ASSERT_TRUE(bindSocket(receiver, ipv4Address(0x7F000001, 0)));
    ASSERT_TRUE(setReceiveTimeout(receiver, 20));
    char buffer[8];
    SocketAddress from;
    // Nothing is ever sent to this socket, so only the time-out can end the wait.
    EXPECT_LT(receiveDatagram(receiver, buffer, sizeof buffer, &from, nullptr), 0);
    // Read before any other socket call, which could replace the stored error.
    EXPECT_TRUE(isWouldBlockError(lastSocketError()));
    closeSocket(receiver);
}

TEST(Addresses, ParseAndFormat) {
    SocketAddress a;
    EXPECT_TRUE(parseIpv4("192.168.1.20", &a, 9));
    EXPECT_EQ(a.port(), 9);
    EXPECT_TRUE(a.isIPv4());
    // Four parts are required, although some system parsers accept shorter forms.
    EXPECT_FALSE(parseIpv4("192.168.1", &a));
    EXPECT_FALSE(parseIpv4("::1", &a));
    EXPECT_TRUE(parseIpv6("fe80::1", &a));
    unsigned char bytes[16];
    ASSERT_TRUE(ipv6Bytes(a, bytes));
    EXPECT_EQ(formatIpv6(bytes), "fe80::1");
}

}  // namespace
