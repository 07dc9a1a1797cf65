// Many threads at once against one server, and many start/stop cycles with clients in
// flight. Meant for ThreadSanitizer as much as for the assertions.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "phone_link/server_fixture.h"

namespace {

using lmv_test::ServerTest;

using ServerStressTest = ServerTest;

// Three threads send 40 short requests each and a fourth opens 20 streams, while a host thread
// uses the server's other side without pause. The totals at the end are therefore exact, 120 and
// 20, and one refused or lost request fails the test.
TEST_F(ServerStressTest, ConcurrentRequestsStreamsAndHostPasses) {
    const std::string requests[] = {
        "POST /camera HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 11\r\n\r\n{\"zoom\":35}",
        "GET /timeline HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "POST /timeline HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n{\"action\":\"play\"}",
        "POST /record HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n{\"mode\":\"single\"}",
        "POST /register HTTP/1.1\r\nHost: "
        "127.0.0.1\r\n\r\n{\"deviceName\":\"S\",\"cameraName\":\"C\"}",
        "GET /cameras HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "GET /invert?pan=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "GET /info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    };
    std::atomic<int> answered{0}, streamed{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> phones;
    for (int t = 0; t < 3; ++t)
        phones.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // Each thread starts at a different entry and goes through all eight five times,
                // so different routes tend to overlap.
                std::string answer = lmv_test::exchange(port, requests[(t + i) % 8]);
                // Adds 1 when the answer begins with the status line; rfind with position 0 looks
                // nowhere else.
                answered += answer.rfind("HTTP/1.1 200 OK", 0) == 0;
            }
        });
    phones.emplace_back([&] {
        for (int i = 0; i < 20; ++i) {
            // Even rounds connect over IPv6 and odd ones over IPv4, so both kinds of peer address
            // are in the registry together.
            int fd = lmv_test::connectTo(port, i % 2 ? "127.0.0.1" : "::1");
            lmv_test::sendText(fd, "GET /stream?deviceName=P" + std::to_string(i) +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            std::string got;
            // The stream header says "boundary=frame" without the dashes, so a match means that a
            // frame part has begun. The wait is long because the host keeps switching clients
            // between allowed and not allowed.
            streamed += lmv_test::readUntil(fd, got, "--frame", 2000);
            lmv_test::closeFd(fd);
        }
    });
    // The host's side: frames, mailboxes and the registry, all the while.
    std::thread host([&] {
        std::vector<uint8_t> frame(2000, 0x42);
        while (!done) {
            server.pushFrame(frame.data(), frame.size());
            for (const ClientInfo& c : server.snapshotClients()) {
                // The phone may hang up between the snapshot and these calls, so both have to cope
                // with a client that has just left.
                server.setClientAllowed(c.fd, !c.allowed);
                server.sendFrameTo(c.fd, frame.data(), frame.size());
            }
            // This thread is the only one that takes from the mailboxes, so one found full can't
            // be emptied before the take.
            if (server.hasCameraSample()) server.takeCameraSample();
            if (server.hasTimelineAction()) server.takeTimelineAction();
            if (server.hasRecordCommand()) server.takeRecordCommand();
            if (server.hasRegistration()) server.takeRegistration();
            server.setTimelineState({1, 2, 25, true});
            server.setCameraList({"A", "B"});
            server.anyClientAllowed();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (auto& p : phones) p.join();
    // Set only after the phones have finished. Ending the host earlier would stop the frames that
    // the streaming thread still waits for.
    done = true;
    host.join();
    EXPECT_EQ(answered.load(), 120);
    EXPECT_EQ(streamed.load(), 20);
}

TEST(ServerCycles, TwoHundredStartsAndStopsWithClientsLeakNothing) {
    lmv_platform::LogCapture quiet;
    MJPEGServer server;
    // Warm up once so lazily made process-wide things (the store, the resolver) exist.
    uint16_t port = server.start(0);
    lmv_test::exchange(port, "GET /info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    server.stop();
    // These baselines come after the warm-up, or the descriptors and threads made once per process
    // would look like leaks.
    int descriptors = lmv_test::openDescriptorCount();
    int threads = lmv_test::threadCount();

    for (int cycle = 0; cycle < 200; ++cycle) {
        port = server.start(0);
        ASSERT_NE(port, 0) << "cycle " << cycle;
        // The phone's results go unchecked, because stop() may cut it off at any step. What counts
        // is that everything is released, wherever the cut falls.
        std::thread phone([port, cycle] {
            int stream = lmv_test::connectTo(port);
            lmv_test::sendText(stream, "GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            int slow = lmv_test::connectTo(port);  // promises a body it never sends
            lmv_test::sendText(
                slow, "POST /camera HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 900\r\n\r\n");
            if (cycle % 10 == 0)
                lmv_test::exchange(port, "GET /timeline HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            lmv_test::closeFd(stream);
            lmv_test::closeFd(slow);
        });
        // Odd cycles give the phone 2 ms to get connections under way, while in even cycles stop()
        // races with its very first connect.
        if (cycle % 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        server.stop();
        // The phone closes its own sockets before it ends, so after the join the descriptor count
        // reflects the server alone.
        phone.join();
        // Request workers are done; a reverse lookup may still be finishing.
        ASSERT_TRUE(lmv_test::eventually([&] { return server.liveWorkerCount() == 0; }))
            << "cycle " << cycle;
    }
    EXPECT_EQ(lmv_test::openDescriptorCount(), descriptors);
    // A detached worker has signalled its end a moment before its thread is gone.
    EXPECT_TRUE(lmv_test::eventually([&] { return lmv_test::threadCount() <= threads; }))
        << lmv_test::threadCount() << " threads, " << threads << " before";
}

}  // namespace
