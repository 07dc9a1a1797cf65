/*
 * Sends real UDP datagrams to a running MotionReceiver and checks what it counts, stores and
 * reports per sender address. The fixture starts a receiver on a free port for each test. Tests
 * build bytes with datagram(), pass them to send(), then call settle() before looking at results,
 * because receiving happens asynchronously. The fixture's own tally of countable datagrams tells
 * settle() when the receiver has caught up. The lifecycle and LAN tests make their own receiver,
 * since they check starting, stopping and pairing rather than loopback traffic.
 */
#include "phone_link/motion_receiver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "pairing/security_store.h"
#include "phone_link/motion_trailer.h"
#include "phone_link/server_fixture.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "support/lan_peer.h"

namespace {

using lmv_test::ServerTest;

// Lays out the type in byte 0 and six floats from offset 1, so a full datagram is 1 + 6 * 4 = 25
// bytes. A float that would not fit whole is left out: with size 24 the sixth would end at 25, so
// its bytes stay zero. Sizes above 25 leave zero bytes at the end. The size must be at least 1.
std::string datagram(uint8_t type, std::array<float, 6> v, size_t size = 25) {
    std::string bytes(size, '\0');
    bytes[0] = static_cast<char>(type);
    for (size_t i = 0; i < 6 && 1 + 4 * i + 4 <= size; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &v[i], 4);
        // Shifting writes the lowest byte first, so the floats are little-endian whatever the
        // host's byte order.
        for (int b = 0; b < 4; ++b) bytes[1 + 4 * i + b] = static_cast<char>(bits >> (8 * b));
    }
    return bytes;
}

class MotionReceiverTest : public testing::Test {
  protected:
    void SetUp() override {
        port = receiver.start(0);
        ASSERT_NE(port, 0);
    }

    // Sends from `host` (IPv4 or IPv6 text) to the receiver, then waits until the receiver
    // has seen as many datagrams of counting size as expected.
    void send(const std::string& bytes, const std::string& host = "127.0.0.1") {
        bool v6 = host.find(':') != std::string::npos;
        int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
        sockaddr_storage to{};
        socklen_t length;
        if (v6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&to);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(port);
            inet_pton(AF_INET6, host.c_str(), &a->sin6_addr);
            length = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&to);
            a->sin_family = AF_INET;
            a->sin_port = htons(port);
            inet_pton(AF_INET, host.c_str(), &a->sin_addr);
            length = sizeof *a;
        }
        ASSERT_EQ(
            sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), length),
            static_cast<ssize_t>(bytes.size()));
        close(fd);
        // Mirrors the receiver's size rule, which settle() depends on: 24 and 300 bytes add
        // nothing, 25 and 256 do. If the receiver's limits change, this must change too, or
        // settle() waits for a count that never matches.
        if (bytes.size() >= 25 && bytes.size() <= 256) ++counting;
    }

    // Datagrams are handled in order, each counted before it is stored: once a marker sent
    // last is counted, every datagram before it has been handled completely.
    void settle() {
        // Type 9 is counted but stores no values and sets no flag, so the marker does not disturb
        // what a test checks afterwards. It does add one to both packetCount() and
        // acceptedCount().
        send(datagram(9, {}));
        ASSERT_TRUE(lmv_test::eventually([&] { return receiver.packetCount() == counting; }));
    }

    MotionReceiver receiver;
    uint16_t port = 0;
    uint64_t counting = 0;  // datagrams sent that the receiver counts
};

TEST_F(MotionReceiverTest, ShortDatagramsAreIgnoredAndNotCounted) {
    // One byte short of a full datagram. The type is 1, so if it were taken the updated flag would
    // show it.
    send(datagram(1, {1, 2, 3, 4, 5, 6}, 24));
    settle();
    EXPECT_EQ(receiver.packetCount(), 1u) << "only the marker counted";
    EXPECT_FALSE(receiver.takeUpdated());
}

TEST_F(MotionReceiverTest, ValuesFromLoopbackAreTakenPerSource) {
    send(datagram(1, {10, -20, 30.5f, 1, 2, 3}, 40));  // extra bytes are ignored
    settle();
    EXPECT_TRUE(receiver.takeUpdated());
    EXPECT_FALSE(receiver.takeUpdated());
    float v[6];
    receiver.latestValues(v);
    EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{10, -20, 30.5f, 1, 2, 3}));
    MotionSample s;
    ASSERT_TRUE(receiver.takeSourceSample("127.0.0.1", &s));
    EXPECT_EQ(s.values, (std::array<float, 6>{10, -20, 30.5f, 1, 2, 3}));
    // The per-source flag is separate from the receiver-wide one: takeUpdated() has already
    // cleared that, yet this one is still set.
    EXPECT_TRUE(s.updated);
    EXPECT_FALSE(s.reset);
    ASSERT_TRUE(receiver.takeSourceSample("127.0.0.1", &s));
    EXPECT_FALSE(s.updated) << "taking clears the flags";
    EXPECT_FALSE(receiver.takeSourceSample("10.0.0.9", &s));
}

TEST_F(MotionReceiverTest, DatagramsWithValuesNoPhoneSendsAreDropped) {
    send(datagram(1, {1, 2, 3, 4, 5, 6}));
    settle();
    // Clears the flag set by the good datagram, so a set flag later could only come from the bad
    // ones.
    ASSERT_TRUE(receiver.takeUpdated());
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The smallest float above the bound, so the check is tested right at its edge and not just
    // with huge values.
    const float past = std::nextafter(kLargestMotionValue, inf);
    for (std::array<float, 6> bad :
         {std::array<float, 6>{nan, 0, 0, 0, 0, 0}, std::array<float, 6>{0, 0, 0, 0, 0, inf},
          std::array<float, 6>{0, -inf, 0, 0, 0, 0}, std::array<float, 6>{0, 1e30f, 0, 0, 0, 0},
          std::array<float, 6>{0, 0, 0, -past, 0, 0}, std::array<float, 6>{0, 0, past, 0, 0, 0}}) {
        send(datagram(1, bad));
        // A reset with bad values must be dropped as well. Had one got through, the latest values
        // would be zeros instead of 1 to 6 below.
        send(datagram(2, bad));
    }
    settle();
    EXPECT_FALSE(receiver.takeUpdated()) << "nothing new was stored";
    float v[6];
    receiver.latestValues(v);
    EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // The twelve bad datagrams still raise packetCount(), which settle() relies on, but not
    // acceptedCount().
    EXPECT_EQ(receiver.acceptedCount(), 3u) << "the first datagram and the two markers";

    // The bound itself is a value a phone may send.
    send(datagram(1, {kLargestMotionValue, -kLargestMotionValue, 0, 0, 0, 0}));
    settle();
    EXPECT_TRUE(receiver.takeUpdated());
}

TEST_F(MotionReceiverTest, NumberedDatagramsAreMeasuredAndUnnumberedOnesWorkAsBefore) {
    // Five numbered datagrams, the third never sent: one in five lost.
    for (uint32_t n : {10u, 11u, 13u, 14u}) {
        std::string bytes = datagram(1, {float(n), 0, 0, 0, 0, 0}, kMotionDatagramWithTrailerBytes);
        // Takes the start of the whole datagram, not the trailer's offset, so the buffer must
        // already have its full size.
        writeMotionTrailer(reinterpret_cast<unsigned char*>(bytes.data()), {n, 1000ull * n});
        send(bytes);
    }
    settle();
    MotionSample s;
    ASSERT_TRUE(receiver.takeSourceSample("127.0.0.1", &s));
    EXPECT_EQ(s.values[0], 14.0f);
    EXPECT_TRUE(s.numbered);
    EXPECT_EQ(s.sequence, 14u);
    EXPECT_GT(s.arrivalMicros, 0u);
    LinkFigures link =
        receiver.sourceHealth("127.0.0.1", lmv_platform::monotonicMilliseconds()).link;
    ASSERT_TRUE(link.measured);
    // Numbers 10 to 14 span five datagrams and four arrived, so one is lost: 1 / 5 = 20 percent.
    // The marker comes from the same address but has no number, so it does not enter these
    // figures.
    EXPECT_EQ(link.received, 4u);
    EXPECT_EQ(link.lost, 1u);
    EXPECT_DOUBLE_EQ(link.lossPercent, 20.0);

    // From another phone: no trailer, or bytes after offset 24 that are not one.
    send(datagram(1, {7, 0, 0, 0, 0, 0}, 25), "::1");
    send(datagram(1, {8, 0, 0, 0, 0, 0}, 60), "::1");
    settle();
    ASSERT_TRUE(receiver.takeSourceSample("::1", &s));
    EXPECT_EQ(s.values[0], 8.0f) << "its values are taken as always";
    EXPECT_FALSE(s.numbered);
    MotionHealth health = receiver.sourceHealth("::1", lmv_platform::monotonicMilliseconds());
    EXPECT_EQ(health.samples, 2u);
    EXPECT_FALSE(health.link.measured) << "no data";
}

TEST_F(MotionReceiverTest, ResetIsTakenOnceAndSurvivesNewValuesUntilTaken) {
    send(datagram(1, {1, 1, 1, 1, 1, 1}));
    send(datagram(2, {7, 7, 7, 7, 7, 7}));
    settle();
    float v[6];
    receiver.latestValues(v);
    // A reset zeroes the latest values; the sevens it carried are not used.
    EXPECT_EQ(std::vector<float>(v, v + 6), std::vector<float>(6, 0.0f));
    EXPECT_TRUE(receiver.takeUpdated());

    send(datagram(1, {4, 5, 6, 0, 0, 0}));  // the reset was not taken from the source yet
    settle();
    MotionSample s;
    ASSERT_TRUE(receiver.takeSourceSample("127.0.0.1", &s));
    EXPECT_TRUE(s.reset);
    EXPECT_TRUE(s.updated);
    // The sample holds the values that came after the reset, so one take delivers both the reset
    // and the new position.
    EXPECT_EQ(s.values[0], 4);
    ASSERT_TRUE(receiver.takeSourceSample("127.0.0.1", &s));
    EXPECT_FALSE(s.reset || s.updated);
}

TEST_F(MotionReceiverTest, OtherTypesAreCountedAndIgnored) {
    send(datagram(3, {1, 2, 3, 4, 5, 6}));
    settle();
    EXPECT_EQ(receiver.packetCount(), 2u);
    EXPECT_FALSE(receiver.takeUpdated());
    MotionSample s;
    // Neither type 3 nor the marker creates an entry for its sender.
    EXPECT_FALSE(receiver.takeSourceSample("127.0.0.1", &s));
}

TEST_F(MotionReceiverTest, SendersAreKeyedLikeStreamClients) {
    send(datagram(1, {1, 0, 0, 0, 0, 0}), "127.0.0.1");
    send(datagram(1, {2, 0, 0, 0, 0, 0}), "::1");
    settle();
    MotionSample s;
    ASSERT_TRUE(receiver.takeSourceSample("127.0.0.1", &s)) << "IPv4 is a dotted quad";
    EXPECT_EQ(s.values[0], 1);
    ASSERT_TRUE(receiver.takeSourceSample("::1", &s));
    EXPECT_EQ(s.values[0], 2);
}

TEST_F(MotionReceiverTest, AnOversizedDatagramIsDroppedAndReceivingGoesOn) {
    // Above the 256 bytes that send() counts, so settle() expects two datagrams: the next one and
    // the marker.
    send(datagram(1, {5, 5, 5, 5, 5, 5}, 300));
    send(datagram(1, {6, 6, 6, 6, 6, 6}));
    settle();
    EXPECT_EQ(receiver.packetCount(), 2u) << "the oversized one is not counted";
    MotionSample s;
    ASSERT_TRUE(receiver.takeSourceSample("127.0.0.1", &s));
    EXPECT_EQ(s.values[0], 6);
    EXPECT_TRUE(receiver.isRunning());
}

TEST_F(MotionReceiverTest, ReceiveErrorsNeverEndTheLoop) {
    lmv_platform::LogCapture log;
    // Makes three receives fail with EIO, which is the 5 in the log line checked below.
    lmv_platform::failDatagramReceivesForTesting(3, EIO);
    // The loop is blocked in a receive now; the faults hit the next ones.
    send(datagram(9, {}));
    ASSERT_TRUE(lmv_test::eventually([&] { return receiver.packetCount() == 1; }));
    send(datagram(1, {8, 0, 0, 0, 0, 0}));
    settle();
    EXPECT_TRUE(receiver.takeUpdated());
    // Three failures in a row give a single log line.
    EXPECT_EQ(log.count("[LMV Motion] receive failed (5: "), 1u) << "logged once";
    // The fault setting belongs to the process, not to this receiver, so it is cleared for the
    // tests that follow.
    lmv_platform::failDatagramReceivesForTesting(0, 0);
}

TEST(MotionReceiverLifecycle, EachStartHoldsOneSocketReference) {
    // The reference count is shared by the whole process, so the checks compare against its value
    // at the start.
    int32_t before = lmv_platform::winsockRefs.load();
    lmv_platform::LogCapture log;
    {
        MotionReceiver receiver;
        uint16_t port = receiver.start(0);
        ASSERT_NE(port, 0);
        // Starting a running receiver returns its port and takes no second reference.
        EXPECT_EQ(receiver.start(0), port);
        EXPECT_EQ(lmv_platform::winsockRefs.load(), before + 1);
        EXPECT_TRUE(
            log.contains("[LMV] MotionReceiver listening on UDP port " + std::to_string(port)));
        receiver.stop();
        // The second stop must not release a reference again, which would bring the count below
        // its starting value.
        receiver.stop();
        EXPECT_EQ(lmv_platform::winsockRefs.load(), before);
        EXPECT_EQ(receiver.port(), port) << "kept after a stop";
        EXPECT_FALSE(receiver.isRunning());
        // Leaves the receiver running at the end of the scope, so the destructor has a reference
        // to give back.
        EXPECT_EQ(receiver.start(port), port) << "a restart takes the same port";
    }  // the destructor stops it
    EXPECT_EQ(lmv_platform::winsockRefs.load(), before);
    // The last check expects exactly zero references, which can hold only if nothing else had one
    // at the start.
    if (before == 0) {
        lmv_platform::setSocketStartupFailsForTesting(true);
        MotionReceiver receiver;
        EXPECT_EQ(receiver.start(0), 0);
        lmv_platform::setSocketStartupFailsForTesting(false);
        EXPECT_TRUE(log.contains("[LMV] MotionReceiver WSAStartup failed"));
        EXPECT_EQ(lmv_platform::winsockRefs.load(), 0);
    }
}

TEST(MotionReceiverLan, UnpairedSendersAreCountedAndDroppedUntilTheyPair) {
    lmv_test::LanPeer phone;
    if (!phone.ready()) GTEST_SKIP() << phone.reason();
    SecurityStore& store = SecurityStore::instance();
    // The store is a single instance shared by the process, so it is reset before the phone's
    // unpaired state is tested.
    store.resetForServerStart();
    MotionReceiver receiver;
    uint16_t port = receiver.start(0);
    ASSERT_NE(port, 0);
    auto sendFromPhone = [&](int count) {
        // Type 1 with the values 1 to 6, 25 bytes, from the phone's own address.
        return phone.run(
            "/usr/bin/python3 -c \"import socket, struct; "
            "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
            "[s.sendto(b'\\x01' + struct.pack('<6f', 1, 2, 3, 4, 5, 6), ('" +
            phone.serverAddress() + "', " + std::to_string(port) + ")) for _ in range(" +
            std::to_string(count) + ")]\"");
    };
    ASSERT_EQ(sendFromPhone(3).exitCode, 0);
    ASSERT_TRUE(lmv_test::eventually([&] { return receiver.packetCount() == 3; }));
    // Unpaired datagrams count as received but not as accepted, and they leave no values or source
    // entry behind.
    EXPECT_EQ(receiver.acceptedCount(), 0u);
    EXPECT_FALSE(receiver.takeUpdated());
    MotionSample s;
    EXPECT_FALSE(receiver.takeSourceSample(phone.phoneAddress(), &s));

    ASSERT_EQ(store.pair(phone.phoneAddress(), store.currentCode(), "", "Lan").status, 200);
    ASSERT_EQ(sendFromPhone(1).exitCode, 0);
    ASSERT_TRUE(lmv_test::eventually([&] { return receiver.packetCount() == 4; }));
    // Only the datagram sent after pairing is accepted; the three dropped earlier are not taken up
    // later.
    EXPECT_EQ(receiver.acceptedCount(), 1u);
    ASSERT_TRUE(receiver.takeSourceSample(phone.phoneAddress(), &s));
    EXPECT_EQ(s.values, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
