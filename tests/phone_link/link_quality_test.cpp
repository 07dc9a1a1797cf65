#include "phone_link/link_quality.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "phone_link/latency_window.h"
#include "phone_link/motion_trailer.h"

namespace {

constexpr uint64_t kPeriod = 16'667;  // a phone at 60 Hz, in microseconds

// One datagram as the phone numbered and stamped it and as it reached us.
struct Sent {
    uint32_t sequence;
    uint64_t sendMicros;
    uint64_t arrivalMicros;
};

// A phone's stream of `count` datagrams with a path delay of 5 ms plus `extra(i)` each,
// those `dropped(i)` left out, taken in arrival order.
template <class Extra, class Dropped>
std::vector<Sent> stream(int count, Extra extra, Dropped dropped) {
    std::vector<Sent> sent;
    for (int i = 0; i < count; ++i) {
        if (dropped(i)) continue;
        uint64_t at = 1'000'000 + static_cast<uint64_t>(i) * kPeriod;
        sent.push_back({static_cast<uint32_t>(i), at, at + 77'000'000 + 5'000 + extra(i)});
    }
    std::stable_sort(sent.begin(), sent.end(), [](const Sent& a, const Sent& b) {
        return a.arrivalMicros < b.arrivalMicros;
    });
    return sent;
}

LinkFigures measure(const std::vector<Sent>& arrivals) {
    LinkQuality link;
    for (const Sent& s : arrivals) link.arrived(s.sequence, s.sendMicros, s.arrivalMicros);
    return link.figures(arrivals.back().arrivalMicros);
}

TEST(LinkQuality, LossReorderingJitterAndDelayFromNumberedDatagrams) {
    auto none = [](int) { return uint64_t{0}; };
    auto keepAll = [](int) { return false; };
    struct Case {
        const char* what;
        std::vector<Sent> arrivals;
        double loss, jitter, above;
        uint32_t reordered;
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<uint64_t> upTo24ms(0, 24'000);
    std::vector<uint64_t> noise(600);
    for (uint64_t& n : noise) n = upTo24ms(random);
    const Case cases[] = {
        {"a clean link", stream(600, none, keepAll), 0, 0, 0, 0},
        {"every 20th lost", stream(600, none, [](int i) { return i % 20 == 7; }), 5, 0, 0, 0},
        // Alternating 0 and 8 ms of extra delay: every transit differs from the last by 8 ms,
        // which is what RTP's estimate converges to; half the datagrams wait 8 ms longer
        // than the best.
        {"8 ms back and forth",
         stream(
             600, [](int i) { return uint64_t(i % 2 ? 8'000 : 0); }, keepAll),
         0, 8, 4, 0},
        // Uniform on [0, 24 ms]: consecutive delays differ by a third of that, 8 ms, on
        // average; later datagrams overtake earlier ones.
        {"random delay up to 24 ms",
         stream(
             600, [&](int i) { return noise[i]; }, keepAll),
         0, 8, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkFigures f = measure(c.arrivals);
        ASSERT_TRUE(f.measured);
        EXPECT_NEAR(f.lossPercent, c.loss, 0.01);
        EXPECT_NEAR(f.jitterMs, c.jitter, c.jitter == 0 ? 0.01 : 2.0);
        EXPECT_NEAR(f.delayAboveBestMs, c.above, c.above == 0 ? 0.01 : 1.5);
        if (c.reordered == 0)
            EXPECT_EQ(f.reordered, 0u);
        else
            EXPECT_GT(f.reordered, 0u) << "delays beyond the send interval reorder";
    }
}

TEST(LinkQuality, SwappedNeighboursAreLateNotLost) {
    LinkQuality link;
    const uint32_t order[] = {0, 1, 3, 2, 4, 6, 5, 7};
    uint64_t at = 0;
    for (uint32_t n : order) link.arrived(n, n * kPeriod, (at += kPeriod));
    LinkFigures f = link.figures(at);
    EXPECT_EQ(f.lost, 0u);
    EXPECT_EQ(f.reordered, 2u);
    EXPECT_EQ(f.received, 8u);
}

TEST(LinkQuality, OnlyTheLastSecondsCountAndARestartedPhoneStartsAfresh) {
    LinkQuality link;
    uint64_t at = 0;
    // A bad minute, long ago: every other datagram lost.
    for (uint32_t n = 0; n < 3600; n += 2) link.arrived(n, n * kPeriod, (at = n * kPeriod + 1000));
    // Then a clean stretch longer than the window.
    uint32_t n = 3600;
    for (; n < 3600 + 1200; ++n) link.arrived(n, n * kPeriod, (at = n * kPeriod + 1000));
    EXPECT_EQ(link.figures(at).lost, 0u) << "the bad minute has left the window";
    // The phone restarts its count: no sudden million lost, no late datagrams.
    for (uint32_t m = 0; m < 10; ++m) link.arrived(m, m * kPeriod, (at += kPeriod));
    LinkFigures f = link.figures(at);
    EXPECT_EQ(f.lost, 0u);
    EXPECT_EQ(f.reordered, 0u);
    EXPECT_EQ(f.received, 10u);
    // And nothing measured once the window has passed in silence.
    EXPECT_FALSE(link.figures(at + LinkQuality::kWindowMicros + 1).measured);
}

TEST(LinkQuality, TheSequenceWrapsWithoutALoss) {
    LinkQuality link;
    uint64_t at = 0;
    for (uint32_t n = 0xFFFFFFF0u, i = 0; i < 32; ++n, ++i)
        link.arrived(n, i * kPeriod, (at += kPeriod));
    LinkFigures f = link.figures(at);
    EXPECT_EQ(f.lost, 0u);
    EXPECT_EQ(f.reordered, 0u);
}

TEST(MotionTrailer, WrittenAndReadBackOnlyWithItsMarkerAndVersion) {
    unsigned char bytes[kMotionDatagramWithTrailerBytes] = {1};
    writeMotionTrailer(bytes, {0x01020304u, 0x1122334455667788ull});
    MotionTrailer read;
    ASSERT_TRUE(readMotionTrailer(bytes, sizeof bytes, &read));
    EXPECT_EQ(read.sequence, 0x01020304u);
    EXPECT_EQ(read.sendMicros, 0x1122334455667788ull);
    EXPECT_EQ(bytes[28], 0x04) << "little-endian";
    EXPECT_FALSE(readMotionTrailer(bytes, sizeof bytes - 1, &read)) << "cut short";
    bytes[27] = 2;
    EXPECT_FALSE(readMotionTrailer(bytes, sizeof bytes, &read)) << "a version we do not know";
    bytes[27] = 1;
    bytes[25] = 'X';
    EXPECT_FALSE(readMotionTrailer(bytes, sizeof bytes, &read)) << "another marker";
}

TEST(LatencyWindow, PercentilesOfTheRecentDelaysOnly) {
    LatencyWindow window(1'000'000);
    window.add(0, 900'000);  // a second ago and more: forgotten
    for (uint64_t i = 1; i <= 100; ++i) window.add(1'000'000 + i * 1000, i * 1000);
    std::vector<double> recent = window.recentMs(1'100'000);
    ASSERT_EQ(recent.size(), 100u);
    EXPECT_EQ(percentileOfSorted(recent, 50), 50.0);
    EXPECT_EQ(percentileOfSorted(recent, 95), 95.0);
    EXPECT_EQ(percentileOfSorted(recent, 99), 99.0);
    EXPECT_EQ(percentileOfSorted({}, 50), 0.0);
}

}  // namespace
