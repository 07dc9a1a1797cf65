/*
 * Runs real servers on loopback ports and checks them from both ends: raw client sockets see the
 * answers and closings, while the log, the socket reference count and the server's own counters
 * show what happened inside. The tests built on the fixture get a started server, and the others
 * construct their own because starting is what they examine. Fault switches in the platform layer
 * make socket startup, thread creation or accept fail on demand. Those switches are process-wide,
 * so each test turns its switch off again before it expects normal service.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "phone_link/server_fixture.h"
#include "platform/net.h"
#include "platform/threads.h"

namespace {

using lmv_test::eventually;
using lmv_test::kStreamHeader;
using lmv_test::ServerTest;

TEST(ServerLifecycle, StartStopAndRestart) {
    lmv_platform::LogCapture log;
    // The count belongs to the process, not to this server, so the test compares with the value
    // found here instead of assuming zero.
    int32_t refsBefore = lmv_platform::winsockRefs.load();
    MJPEGServer server;
    uint16_t port = server.start(0);
    ASSERT_NE(port, 0);
    EXPECT_TRUE(server.isRunning());
    EXPECT_EQ(server.port(), port);
    EXPECT_EQ(lmv_platform::winsockRefs.load(), refsBefore + 1);
    int threads = lmv_test::threadCount();
    // A running server answers start() with the port it already has, whether the caller names that
    // port or passes 0 for a free one.
    EXPECT_EQ(server.start(port), port) << "a second start changes nothing";
    EXPECT_EQ(server.start(0), port);
    EXPECT_EQ(lmv_test::threadCount(), threads) << "no second accept thread";
    EXPECT_TRUE(log.contains("[LMV] MJPEG server listening on port " + std::to_string(port)));

    std::string code = SecurityStore::instance().currentCode();
    server.stop();
    // The second stop() must find nothing to do: the stopped message is counted below and may
    // appear once, and the reference count must not drop twice.
    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.port(), 0);
    EXPECT_EQ(lmv_platform::winsockRefs.load(), refsBefore);
    EXPECT_EQ(log.count("[LMV] MJPEG server stopped"), 1u);

    // The same port again right away (SO_REUSEADDR), with a fresh pairing run.
    EXPECT_EQ(server.start(port), port);
    EXPECT_EQ(
        lmv_test::exchange(port, "GET /info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").substr(0, 15),
        "HTTP/1.1 200 OK");
    (void)code;
}

TEST(ServerLifecycle, ASocketStartupFailureIsReportedAndUndone) {
    // The check after the failed start expects a count of exactly zero, which can't hold if
    // something else in the process still has a reference.
    if (lmv_platform::winsockRefs.load() != 0) GTEST_SKIP() << "sockets already in use";
    lmv_platform::LogCapture log;
    lmv_platform::setSocketStartupFailsForTesting(true);
    MJPEGServer server;
    EXPECT_EQ(server.start(0), 0);
    lmv_platform::setSocketStartupFailsForTesting(false);
    EXPECT_TRUE(log.contains("[LMV] WSAStartup failed"));
    EXPECT_EQ(lmv_platform::winsockRefs.load(), 0);
    EXPECT_FALSE(server.isRunning());
}

TEST(ServerLifecycle, APortInUseFailsQuietly) {
    MJPEGServer first, second;
    uint16_t port = first.start(0);
    ASSERT_NE(port, 0);
    // Taken while the first server runs, so it includes that server's reference. The failed start
    // may leave neither an extra reference nor one too few.
    int32_t refs = lmv_platform::winsockRefs.load();
    EXPECT_EQ(second.start(port), 0);
    EXPECT_EQ(lmv_platform::winsockRefs.load(), refs);
}

using ServerCoreTest = ServerTest;

TEST_F(ServerCoreTest, AnIpv4PeerOnTheDualStackSocketIsItsDottedQuad) {
    lmv_test::exchange(port,
                       "POST /register HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n{\"deviceName\":\"v4\"}");
    // On a dual-stack socket the system presents an IPv4 peer as ::ffff:127.0.0.1. The expected
    // text has "ip=" directly before the address and a space after it, so the mapped form would
    // not match.
    EXPECT_TRUE(log.contains("[LMV] Register from ip=127.0.0.1 "));
    lmv_test::exchange(
        port, "POST /register HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n{\"deviceName\":\"v6\"}", "::1");
    EXPECT_TRUE(log.contains("[LMV] Register from ip=::1 "));
}

TEST_F(ServerCoreTest, ALoopbackRequestForNoKnownPathBecomesAStream) {
    int fd = lmv_test::connectTo(port);
    ASSERT_TRUE(lmv_test::sendText(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    std::string answer;
    lmv_test::readAtLeast(fd, answer, kStreamHeader.size());
    EXPECT_EQ(answer, kStreamHeader);
    // Polled, because the header can reach the client before the server has counted it as a
    // stream.
    EXPECT_TRUE(eventually([&] { return server.clientCount() == 1; }));
    lmv_test::closeFd(fd);
}

TEST_F(ServerCoreTest, SilentConnectionsDoNotDelayOthersAndAreClosedUnanswered) {
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) silent.push_back(lmv_test::connectTo(port));
    std::string answer = ask("GET /timeline HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
    // Answered while every silent connection is still waiting for its first read.
    for (int fd : silent) {
        char byte;
        // With MSG_DONTWAIT an open connection without data gives -1. A closed one would give 0
        // and a sent byte 1, so this one value rules out both.
        EXPECT_EQ(recv(fd, &byte, 1, MSG_DONTWAIT), -1) << "still open, nothing sent";
    }
    for (int fd : silent) {
        std::string nothing;
        EXPECT_EQ(lmv_test::readUntilClosed(fd, nothing), lmv_test::ReadEnd::Closed)
            << "closed by the server";
        EXPECT_EQ(nothing, "") << "without an answer";
        lmv_test::closeFd(fd);
    }
}

TEST_F(ServerCoreTest, ARequestDrippedPastTheDeadlineIsClosedUnanswered) {
    int fd = lmv_test::connectTo(port);
    ASSERT_TRUE(lmv_test::sendText(
        fd, "POST /camera HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n"));
    // One byte every 300 ms keeps each gap under the body's 500 ms, but the whole request
    // never arrives in time.
    std::string answer;
    bool closed = false;
    // Forty rounds of at most 300 ms bound the test at about 12 seconds. They also send at most 40
    // of the 1000 promised bytes, so the body can't complete and only the server's closing ends
    // the loop early.
    for (int i = 0; i < 40 && !closed; ++i) {
        lmv_test::sendText(fd, "x");
        pollfd p{fd, POLLIN, 0};
        // The poll both paces the bytes and watches for the closing. A time-out means the
        // connection is still open, so the next byte is due.
        if (poll(&p, 1, 300) <= 0) continue;
        char chunk[512];
        // Zero is an orderly close and -1 a reset, which can happen when bytes are still arriving
        // at a closed socket. Both count as closed.
        ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got > 0)
            answer.append(chunk, static_cast<size_t>(got));
        else
            closed = true;
    }
    EXPECT_TRUE(closed) << "the server closed the connection";
    EXPECT_EQ(answer, "");
    EXPECT_FALSE(server.hasCameraSample());
    lmv_test::closeFd(fd);
}

TEST_F(ServerCoreTest, RepeatedAcceptFailuresBackOff) {
    // Out of descriptors, accept fails at once every time: the loop must rest between tries
    // instead of spinning a core.
    lmv_platform::failAcceptsForTesting(1000000, EMFILE);
    // The system completes the connection in the listen queue without an accept, so this succeeds
    // although the server can't take it yet.
    int connecting = lmv_test::connectTo(port);  // wakes the loop into failing accepts
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Setting the count to 0 ends the failures and returns how many were left. If 999990 remain,
    // accept was tried 10 times; fewer than 50 tries in 500 ms means an average rest of more than
    // 10 ms.
    int owed = lmv_platform::failAcceptsForTesting(0, 0);
    EXPECT_GT(owed, 1000000 - 50) << "accept tried " << 1000000 - owed << " times in 500 ms";
    EXPECT_LT(owed, 1000000) << "accept was tried";
    // Once accepting works again, the waiting connection is served.
    ASSERT_TRUE(
        lmv_test::sendText(connecting, "GET /timeline HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    std::string answer;
    lmv_test::readAtLeast(connecting, answer, 15);
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
    lmv_test::closeFd(connecting);
}

TEST(ServerThreads, WithoutThreadsTheServerDoesNotStart) {
    int32_t refs = lmv_platform::winsockRefs.load();
    MJPEGServer server;
    lmv_platform::setThreadStartFailsForTesting(true);
    EXPECT_EQ(server.start(0), 0);
    lmv_platform::setThreadStartFailsForTesting(false);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(lmv_platform::winsockRefs.load(), refs);
    // The same object starts normally once threads are available, so the failed attempt must leave
    // no half-started state in it.
    uint16_t port = server.start(0);
    ASSERT_NE(port, 0);
    EXPECT_EQ(
        lmv_test::exchange(port, "GET /timeline HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").substr(0, 15),
        "HTTP/1.1 200 OK");
}

TEST_F(ServerCoreTest, StopCutsWorkersThatWaitForABody) {
    // A peer that promises a long body and sends nothing holds its worker in readBody;
    // stopping must not wait out its receive time-outs forever.
    int fd = lmv_test::connectTo(port);
    ASSERT_TRUE(lmv_test::sendText(
        fd, "POST /camera HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 60000\r\n\r\n"));
    // Without this wait, stop() might run before the connection has a worker, and the case would
    // pass without being exercised.
    ASSERT_TRUE(eventually([&] { return server.liveWorkerCount() == 1; }));
    server.stop();
    // Checked without polling: the worker has to be finished by the time stop() returns.
    EXPECT_EQ(server.liveWorkerCount(), 0);
    lmv_test::closeFd(fd);
}

}  // namespace

namespace {

TEST(ServerAdvertising, WithoutDiscoveryTheServerStillServes) {
    // Hold UDP 5353 without address sharing, so the responder cannot bind it.
    int blocker = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(5353);
    if (bind(blocker, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        close(blocker);
        GTEST_SKIP() << "another program holds UDP 5353";
    }
    lmv_platform::LogCapture log;
    MJPEGServer server;
    uint16_t port = server.start(0);
    // The port has to stay blocked until start() returns, since the responder's bind is expected
    // to fail during that call. The 98 in the log line below is Linux's EADDRINUSE.
    close(blocker);
    ASSERT_NE(port, 0);
    EXPECT_TRUE(log.contains("[LMV mDNS] bind 5353 failed (98)"));
    EXPECT_TRUE(
        log.contains("[LMV mDNS] failed to start responder (phones can still connect by IP)"));
    server.setControlPort(8255);  // no responder: nothing to update, nothing breaks
    EXPECT_EQ(
        lmv_test::exchange(port, "GET /info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").substr(0, 15),
        "HTTP/1.1 200 OK");
}

}  // namespace
