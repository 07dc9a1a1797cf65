#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "phone_link/server_fixture.h"
#include "phone_link/server_state.h"
#include "platform/clock.h"
#include "platform/jpeg_encoder.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace {

using lmv_test::eventually;
using lmv_test::kStreamHeader;
using lmv_test::ServerTest;

std::vector<uint8_t> testJpeg(int width = 64, int height = 48, uint8_t shade = 128) {
    std::vector<uint8_t> argb(static_cast<size_t>(width) * height * 4, shade);
    lmv_platform::JpegEncoder encoder;
    auto jpeg = encoder.encodeArgb(width, height, width * 4, argb.data());
    return {jpeg.begin(), jpeg.end()};
}

std::string part(const std::vector<uint8_t>& jpeg) {
    return "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) +
           "\r\n\r\n" + std::string(jpeg.begin(), jpeg.end()) + "\r\n";
}

class StreamTest : public ServerTest {
  protected:
    // Opens a stream from `host` and waits for its header; returns the client socket.
    // Registration finishes after the header is sent: wait for its log lines too.
    int openStream(const std::string& target = "/stream", const std::string& host = "127.0.0.1") {
        size_t connected = log.count("[LMV] Client connected");
        size_t identified = log.count("[LMV] /stream identity");
        int fd = lmv_test::connectTo(port, host);
        EXPECT_TRUE(
            lmv_test::sendText(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        std::string header;
        lmv_test::readAtLeast(fd, header, kStreamHeader.size());
        EXPECT_EQ(header, kStreamHeader);
        EXPECT_TRUE(eventually([&] { return log.count("[LMV] Client connected") > connected; }));
        if (target.find('?') != std::string::npos) {
            EXPECT_TRUE(
                eventually([&] { return log.count("[LMV] /stream identity") > identified; }));
        }
        return fd;
    }

    ClientInfo onlyClient() {
        auto clients = server.snapshotClients();
        EXPECT_EQ(clients.size(), 1u);
        return clients.empty() ? ClientInfo{} : clients[0];
    }
};

TEST_F(StreamTest, AQueryNamesAndAllowsTheClient) {
    int fd = openStream("/stream?deviceName=Pixel%207&cameraName=Cam+A");
    ClientInfo c = onlyClient();
    EXPECT_STREQ(c.name, "Pixel 7");
    EXPECT_STREQ(c.camera, "Cam A");
    EXPECT_STREQ(c.ip, "127.0.0.1");
    EXPECT_TRUE(c.allowed);
    ASSERT_TRUE(server.hasRegistration());
    Registration r = server.takeRegistration();
    EXPECT_STREQ(r.deviceName, "Pixel 7");
    EXPECT_STREQ(r.cameraName, "Cam A");
    EXPECT_TRUE(log.contains(
        "[LMV HTTP] Incoming: GET /stream?deviceName=Pixel%207&cameraName=Cam+A HTTP/1.1 "
        "(stream)"));
    EXPECT_TRUE(log.contains("[LMV] /stream parsed query: device=Pixel 7 camera=Cam A"));
    EXPECT_TRUE(log.contains("[LMV] /stream identity fd=" + std::to_string(c.fd) +
                             " device=\"Pixel 7\" camera=\"Cam A\" (auto-allowed)"));
    // The resolver knows 127.0.0.1, but a given name is never overwritten.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_STREQ(onlyClient().name, "Pixel 7");
    lmv_test::closeFd(fd);
}

TEST_F(StreamTest, WithoutAQueryTheNameComesFromTheResolver) {
    int fd = openStream("/");
    ClientInfo c = onlyClient();
    EXPECT_FALSE(c.allowed);
    EXPECT_FALSE(server.hasRegistration());
    EXPECT_TRUE(log.contains("[LMV] Client connected (fd=" + std::to_string(c.fd) +
                             ", ip=127.0.0.1, total=0)"));
    // 127.0.0.1 is "localhost" in every hosts file.
    EXPECT_TRUE(eventually([&] { return std::string(onlyClient().name) == "localhost"; }));
    EXPECT_TRUE(log.contains("[LMV] mDNS resolved fd=" + std::to_string(c.fd) + " -> localhost"));
    lmv_test::closeFd(fd);
}

TEST_F(StreamTest, ARegistrationBeforeTheStreamIsConsumedByIt) {
    ask("POST /register HTTP/1.1\r\nHost: "
        "127.0.0.1\r\n\r\n{\"deviceName\":\"Galaxy\",\"cameraName\":\"\"}");
    int fd = openStream("/stream");
    ClientInfo c = onlyClient();
    EXPECT_STREQ(c.name, "Galaxy");
    EXPECT_STREQ(c.camera, "");
    EXPECT_TRUE(c.allowed);
    EXPECT_TRUE(log.contains("[LMV] Client connected (fd=" + std::to_string(c.fd) +
                             ", ip=127.0.0.1, name=Galaxy, camera=(auto) \xE2\x80\x94 from "
                             "pending register, auto-allowed)"));
    // Consumed: the next stream from this address is a plain one again.
    int again = openStream("/stream");
    EXPECT_TRUE(eventually([&] { return !onlyClient().allowed; }));
    lmv_test::closeFd(fd);
    lmv_test::closeFd(again);
}

TEST_F(StreamTest, ARegistrationAfterTheStreamUpdatesTheClient) {
    int fd = openStream("/");
    ClientInfo c = onlyClient();
    ask("POST /register HTTP/1.1\r\nHost: "
        "127.0.0.1\r\n\r\n{\"deviceName\":\"Pixel\",\"cameraName\":\"Cam 2\"}");
    c = onlyClient();
    EXPECT_STREQ(c.name, "Pixel");
    EXPECT_STREQ(c.camera, "Cam 2");
    EXPECT_TRUE(c.allowed);
    EXPECT_TRUE(log.contains("[LMV] Register: ip=127.0.0.1 fd=" + std::to_string(c.fd) +
                             " name=\"Pixel\" camera=\"Cam 2\" (auto-allowed, stashed)"));
    lmv_test::closeFd(fd);
}

TEST_F(StreamTest, ASecondStreamFromOneAddressEvictsTheFirst) {
    int first = openStream("/stream?deviceName=One");
    int firstFd = onlyClient().fd;
    int second = openStream("/stream?deviceName=Two");
    EXPECT_TRUE(eventually([&] { return std::string(onlyClient().name) == "Two"; }));
    EXPECT_EQ(server.clientCount(), 1);
    EXPECT_TRUE(log.contains("[LMV] Evicting ghost connection (fd=" + std::to_string(firstFd) +
                             ", ip=127.0.0.1, name=One)"));
    std::string rest;
    EXPECT_EQ(lmv_test::readUntilClosed(first, rest), lmv_test::ReadEnd::Closed)
        << "the evicted connection is closed";
    EXPECT_EQ(rest, "");
    lmv_test::closeFd(first);
    lmv_test::closeFd(second);
}

TEST_F(StreamTest, FramesReachEveryClientByteForByte) {
    server.pushFrame(nullptr, 0);  // nothing to send, no clients: harmless
    int a = openStream("/stream?deviceName=A", "127.0.0.1");
    int b = openStream("/stream?deviceName=B", "::1");
    ASSERT_TRUE(eventually([&] { return server.clientCount() == 2; }));
    auto jpeg = testJpeg();
    server.pushFrame(jpeg.data(), 0);
    server.pushFrame(jpeg.data(), jpeg.size());
    server.pushFrame(jpeg.data(), jpeg.size());
    std::string expected = part(jpeg) + part(jpeg);
    for (int fd : {a, b}) {
        std::string got;
        lmv_test::readAtLeast(fd, got, expected.size());
        EXPECT_EQ(got, expected);
    }

    int bFd = -1;
    for (const ClientInfo& c : server.snapshotClients())
        if (std::string(c.name) == "B") bFd = c.fd;
    EXPECT_TRUE(server.sendFrameTo(bFd, jpeg.data(), jpeg.size()));
    EXPECT_FALSE(server.sendFrameTo(bFd + 1000, jpeg.data(), jpeg.size()));
    EXPECT_FALSE(server.sendFrameTo(-1, jpeg.data(), jpeg.size()));
    EXPECT_FALSE(server.sendFrameTo(bFd, jpeg.data(), 0));
    std::string onlyB;
    lmv_test::readAtLeast(b, onlyB, part(jpeg).size());
    EXPECT_EQ(onlyB, part(jpeg));
    std::string nothingForA;
    lmv_test::readAtLeast(a, nothingForA, 1, 200);
    EXPECT_EQ(nothingForA, "");
    lmv_test::closeFd(a);
    lmv_test::closeFd(b);
}

TEST_F(StreamTest, APhoneThatAsksIsToldTheMotionEachFrameShowsAndEachFirstShowingIsTimed) {
    int asks = openStream("/stream?deviceName=A&motionSequence=1", "127.0.0.1");
    int plain = openStream("/stream?deviceName=B", "::1");
    ASSERT_TRUE(eventually([&] { return server.clientCount() == 2; }));
    int asksFd = -1, plainFd = -1;
    for (const ClientInfo& c : server.snapshotClients())
        (std::string(c.name) == "A" ? asksFd : plainFd) = c.fd;
    auto jpeg = testJpeg();
    uint64_t arrived = lmv_platform::monotonicMicroseconds() - 12'000;  // 12 ms ago
    FrameMotion numbered{arrived, 4711, true, true};
    for (int fd : {asksFd, plainFd})
        ASSERT_TRUE(server.sendFrameTo(fd, jpeg.data(), jpeg.size(), numbered));
    // The same motion again (no new datagram): named again, not timed again.
    FrameMotion shownBefore = numbered;
    shownBefore.firstShowing = false;
    ASSERT_TRUE(server.sendFrameTo(asksFd, jpeg.data(), jpeg.size(), shownBefore));
    // A phone that does not number its motion: nothing to name.
    ASSERT_TRUE(server.sendFrameTo(asksFd, jpeg.data(), jpeg.size(), {arrived, 0, false, true}));

    std::string named = part(jpeg);
    named.insert(named.find("\r\n\r\n"), "\r\nX-Motion-Sequence: 4711");
    std::string expected = named + named + part(jpeg), got;
    lmv_test::readAtLeast(asks, got, expected.size());
    EXPECT_EQ(got, expected);
    std::string plainGot;
    lmv_test::readAtLeast(plain, plainGot, part(jpeg).size());
    EXPECT_EQ(plainGot, part(jpeg)) << "without the option the part is as it always was";

    StreamHealth health = server.streamHealth("127.0.0.1");
    EXPECT_EQ(health.motionToFrameCount, 2u) << "two first showings; the repeat is not timed";
    EXPECT_GE(health.motionToFrameP50Ms, 12.0);
    EXPECT_LT(health.motionToFrameP95Ms, 1000.0);
    EXPECT_EQ(server.streamHealth("::1").motionToFrameCount, 1u);
    lmv_test::closeFd(asks);
    lmv_test::closeFd(plain);
}

TEST_F(StreamTest, AClosedPhoneDisappearsAtTheNextFrame) {
    int fd = openStream("/");
    lmv_test::closeFd(fd);
    auto jpeg = testJpeg();
    // The first write after the close may still be taken by the kernel; the reset shows
    // within a few frames.
    for (int i = 0; i < 20 && server.clientCount() > 0; ++i) {
        server.pushFrame(jpeg.data(), jpeg.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server.clientCount(), 0);
}

TEST_F(StreamTest, APhoneThatStopsReadingIsDroppedWithinTheBound) {
    int stalled = lmv_test::connectTo(port, "127.0.0.1");
    int small = 4096;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(lmv_test::sendText(
        stalled, "GET /stream?deviceName=Stalled HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    int healthy = openStream("/stream?deviceName=Healthy", "::1");
    ASSERT_TRUE(eventually([&] { return server.clientCount() == 2; }));

    std::vector<uint8_t> jpeg(30000, 0x55);  // the server does not look inside frames
    std::atomic<bool> reading{true};
    std::atomic<size_t> receivedBytes{0};
    std::thread reader([&] {
        std::string received;
        while (reading) {
            lmv_test::readAtLeast(healthy, received, received.size() + 1, 50);
            receivedBytes = received.size();
        }
    });
    // How long the drop takes is measured in the fan-out benchmark, not asserted here.
    int frames = 0;
    for (; frames < 200 && server.clientCount() == 2; ++frames)
        server.pushFrame(jpeg.data(), jpeg.size());
    const uint64_t stalledFrames = static_cast<uint64_t>(frames);
    for (int i = 0; i < 5; ++i) server.pushFrame(jpeg.data(), jpeg.size());
    frames += 5;
    EXPECT_EQ(server.clientCount(), 1) << "the stalled phone was dropped";
    // Each address's counts: the frame that found the stalled phone full is its one drop.
    StreamHealth stalledHealth = server.streamHealth("127.0.0.1");
    EXPECT_EQ(stalledHealth.framesSent, stalledFrames - 1);
    EXPECT_EQ(stalledHealth.framesDropped, 1u);
    StreamHealth healthyHealth = server.streamHealth("::1");
    EXPECT_EQ(healthyHealth.framesSent, static_cast<uint64_t>(frames));
    EXPECT_EQ(healthyHealth.framesDropped, 0u);
    EXPECT_EQ(server.streamHealth("127.0.0.2").framesSent, 0u) << "an unknown address";
    EXPECT_STREQ(server.snapshotClients()[0].name, "Healthy");
    size_t expected = static_cast<size_t>(frames) * part(jpeg).size();
    EXPECT_TRUE(eventually([&] { return receivedBytes >= expected; }));
    reading = false;
    reader.join();
    EXPECT_EQ(receivedBytes.load(), expected) << "the healthy phone got every frame";
    lmv_test::closeFd(stalled);
    lmv_test::closeFd(healthy);
}

TEST_F(StreamTest, OneFrameDropsEveryStalledPhoneAndStillReachesTheRest) {
    // Stalled phones used to be waited for one after another; now one frame's bound covers
    // them all, so a single push drops every one of them.
    std::vector<int> stalled;
    for (int i = 0; i < 20; ++i) {
        int fd = lmv_test::connectFrom(port, "127.0.1." + std::to_string(i + 1), 4096);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(lmv_test::sendText(fd, "GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        stalled.push_back(fd);
    }
    int healthy = openStream("/stream?deviceName=Healthy", "::1");
    ASSERT_TRUE(eventually([&] { return server.clientCount() == 21; }));

    // Larger than a stalled phone's buffers can absorb (its 4 KiB receive buffer and the
    // stream's 64 KiB send buffer), small enough for a healthy reader within the bound even
    // under a sanitizer.
    std::vector<uint8_t> jpeg(256 << 10, 0x55);
    std::string received;
    std::thread reader([&] { lmv_test::readAtLeast(healthy, received, part(jpeg).size(), 5000); });
    server.pushFrame(jpeg.data(), jpeg.size());
    reader.join();
    EXPECT_EQ(server.clientCount(), 1) << "every stalled phone dropped by the one frame";
    EXPECT_EQ(received, part(jpeg)) << "the healthy phone got the whole frame";
    for (int fd : stalled) lmv_test::closeFd(fd);
    lmv_test::closeFd(healthy);
}

TEST_F(StreamTest, AnEvictedStreamsSocketNumberNeverCarriesTheRestOfAFrame) {
    // A phone reconnects (evicting its old stream) while a large frame is still being written
    // to the old one; another phone connects right after and may get the freed socket
    // number. It must receive its own stream and nothing of the old frame.
    int slow = openStream("/stream?deviceName=Slow");
    std::atomic<bool> draining{true};
    // Drains in rare large gulps, so the writer mostly waits on the old socket.
    std::thread drain([&] {
        std::vector<char> gulp(1 << 18);
        while (draining) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            while (recv(slow, gulp.data(), gulp.size(), MSG_DONTWAIT) > 0) {
            }
        }
    });
    std::vector<uint8_t> jpeg(8 << 20, 0x66);
    std::thread pusher([&] { server.pushFrame(jpeg.data(), jpeg.size()); });
    ASSERT_TRUE(eventually([&] { return server.framesInFlightForTesting() > 0; }))
        << "the frame is being written";
    // The test's own sockets share the process's numbers: make the other phone's socket
    // before the eviction, so the freed number is there for the server's next accept.
    int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int again = openStream("/stream?deviceName=Slow");  // evicts the old stream
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(0x7F000002);  // 127.0.0.2: another phone
    sockaddr_in from = to;
    from.sin_port = 0;
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(other, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(lmv_test::sendText(
        other, "GET /stream?deviceName=Other HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    pusher.join();
    draining = false;
    drain.join();
    std::string seen;
    lmv_test::readAtLeast(other, seen, kStreamHeader.size() + 1, 300);
    EXPECT_EQ(seen, kStreamHeader) << "only its own header, no stray frame bytes";
    auto clients = server.snapshotClients();
    EXPECT_EQ(clients.size(), 2u);
    // The next frame reaches both live streams whole.
    auto small = testJpeg();
    server.pushFrame(small.data(), small.size());
    std::string next;
    lmv_test::readAtLeast(other, next, part(small).size());
    EXPECT_EQ(next, part(small));
    lmv_test::closeFd(slow);
    lmv_test::closeFd(again);
    lmv_test::closeFd(other);
}

// A phone that comes back while its old stream is stalled mid-frame evicts that stream.
TEST_F(StreamTest, AnEvictedStreamKeepsItsSocketNumberWhileAFrameIsBeingWritten) {
    int stalled = lmv_test::connectFrom(port, "127.0.1.1", 4096);
    ASSERT_TRUE(lmv_test::sendText(stalled, "GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_TRUE(eventually([&] { return server.clientCount() == 1; }));
    int fd = server.snapshotClients()[0].fd;
    // The write is held after its bytes went out, still in flight, until the test has looked.
    std::promise<void> looked;
    std::shared_future<void> lookedDone = looked.get_future().share();
    server.setFrameWrittenHookForTesting([lookedDone] { lookedDone.wait(); });
    std::vector<uint8_t> jpeg(8 << 20, 0x77);
    std::thread pusher([&] { server.pushFrame(jpeg.data(), jpeg.size()); });
    ASSERT_TRUE(eventually([&] { return server.framesInFlightForTesting() > 0; }));
    int comeBack = lmv_test::connectFrom(port, "127.0.1.1");
    ASSERT_TRUE(lmv_test::sendText(comeBack, "GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_TRUE(eventually([&] {
        auto clients = server.snapshotClients();
        return clients.size() == 1 && clients[0].fd != fd;
    })) << "the new stream takes the old one's place";
    // Were the number free now, the next connection could take it mid-frame.
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "still ours while the frame is being written";
    looked.set_value();
    pusher.join();
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed once no write can use it";
    lmv_test::closeFd(stalled);
    lmv_test::closeFd(comeBack);
}

TEST_F(StreamTest, CurlSeesTheExactHeaderAndFfmpegDecodesTheFrames) {
    if (!lmv_test::programAvailable("curl") || !lmv_test::programAvailable("ffmpeg"))
        GTEST_SKIP() << "curl or ffmpeg missing";
    auto jpeg = testJpeg(160, 90, 200);
    std::atomic<bool> pushing{true};
    std::thread pusher([&] {
        while (pushing) {
            server.pushFrame(jpeg.data(), jpeg.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/stream?deviceName=curl";
    auto curl = lmv_test::runCommand("curl -s -i --max-time 1 '" + url + "'");
    EXPECT_EQ(curl.output.substr(0, kStreamHeader.size()), kStreamHeader);
    EXPECT_NE(curl.output.find(part(jpeg)), std::string::npos);

    auto ffmpeg = lmv_test::runCommand("ffmpeg -v error -i '" + url +
                                       "' -frames:v 3 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    pushing = false;
    pusher.join();
    EXPECT_EQ(ffmpeg.exitCode, 0);
    ASSERT_EQ(ffmpeg.output.size(), 3u * 160 * 90 * 3);
    EXPECT_NEAR(static_cast<unsigned char>(ffmpeg.output[160 * 45 * 3]), 200, 8);
}

}  // namespace

namespace {

// Registrations wait in a queue for the host, one per phone; past the bound the oldest go.
TEST_F(StreamTest, RegistrationsQueueOnePerPhoneUpToTheirBound) {
    auto registerFrom = [&](const std::string& source, const std::string& name) {
        int fd = lmv_test::connectFrom(port, source);
        std::string body = "{\"deviceName\":\"" + name + "\"}";
        lmv_test::sendText(fd, "POST /register HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body);
        std::string answer;
        lmv_test::readAtLeast(fd, answer, SIZE_MAX);
        lmv_test::closeFd(fd);
    };
    registerFrom("127.0.1.1", "First");
    registerFrom("127.0.1.1", "First again");  // the same phone: replaces its own
    for (size_t i = 2; i <= kMaxRegistrations + 1; ++i)
        registerFrom("127.0.1." + std::to_string(i), "Phone " + std::to_string(i));
    std::vector<std::string> taken;
    while (server.hasRegistration()) {
        Registration r = server.takeRegistration();
        taken.push_back(std::string(r.source) + "=" + r.deviceName);
    }
    ASSERT_EQ(taken.size(), kMaxRegistrations);
    EXPECT_EQ(taken.front(), "127.0.1.2=Phone 2") << "the oldest went";
    EXPECT_EQ(taken.back(), "127.0.1.65=Phone 65");
}

}  // namespace
