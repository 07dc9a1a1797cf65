// Takes in real time: a hand-held move recorded from a phone plays back at the speed it was
// performed. The test clock stands in for the wall clock; motion arrives at 60 Hz between
// passes that run every 20 ms (or late now and then), as from a phone on the LAN.
#include "host/real_time_take.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "host/plugin_session.h"
#include "host/recording.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "plugin/idle_hook.h"

namespace {

using hostsim::Keyframe;
using hostsim::StreamId;
using lmv_test::PluginSession;

constexpr double kFps = 30;

int64_t frameOf(double seconds) {
    return static_cast<int64_t>(std::floor(seconds * kFps + 1e-6));
}

class RealTimeTakeTest : public PluginSession {
  protected:
    void SetUp() override {
        PluginSession::SetUp();
        setRealTimeTakes(true);
        phone = &connectPhone("127.0.0.2", "Phone A", "Camera 1");
        phone->move({0, 0, 0, 0, 0, 0});
        pass();
    }
    void TearDown() override {
        setRealTimeTakes(false);
        PluginSession::TearDown();
    }
    void record(const char* mode) {
        request("POST", "/record", std::string(R"({"mode":")") + mode + "\"}");
        pass();
    }

    // Runs `seconds` of a take from the current moment: a motion sample every
    // `sampleInterval` and a pass every 20 ms, except that every `holdEvery`-th pass comes
    // 40 ms late and none runs between `holdFrom` and `holdUntil` (the host's main thread
    // held by a dialog or a render). Answers the take's elapsed time at each sample's arrival.
    std::vector<double> perform(double seconds, int holdEvery = 0) {
        std::vector<double> arrivals;
        double now = 0, nextSample = 0, nextPass = 0.020;
        int passes = 0;
        while (now < seconds - 1e-9) {
            double next = std::min(nextSample, nextPass);
            // Whole milliseconds from the take's start, so that steps add up without drift.
            lmv_platform::advanceClockForTesting(
                (std::round(next * 1000) - std::round(now * 1000)) / 1000);
            now = next;
            if (nextSample <= nextPass) {
                float angle = pitchOffset + static_cast<float>(now * 10);
                phone->move({angle, angle / 2, 0, 0, 0, 0});
                arrivals.push_back(now);
                nextSample += sampleInterval;
            } else {
                IdleHook(nullptr, nullptr, nullptr);
                ++passes;
                nextPass += (holdEvery && passes % holdEvery == 0) ? 0.060 : 0.020;
                if (nextPass > holdFrom && nextPass < holdUntil) nextPass = holdUntil;
            }
        }
        // A pass at the end, so the composition shows where the take has got to.
        lmv_platform::advanceClockForTesting((std::round(seconds * 1000) - std::round(now * 1000)) /
                                             1000);
        IdleHook(nullptr, nullptr, nullptr);
        return arrivals;
    }

    std::vector<Keyframe>& orientationKeys() {
        return layer("Camera 1")->streams.at(StreamId::Orientation).keys;
    }
    double time() { return activeComp().comp->time; }

    lmv_test::TestPhone* phone = nullptr;
    double sampleInterval = 1.0 / 60;
    float pitchOffset = 0;
    double holdFrom = -1, holdUntil = -1;
};

TEST_F(RealTimeTakeTest, AThreeSecondTakeSpansThreeSecondsOfTheComposition) {
    double start = time();
    record("start");
    std::vector<double> arrivals = perform(3.0);
    auto& keys = orientationKeys();
    ASSERT_FALSE(keys.empty());
    EXPECT_NEAR(static_cast<double>(keys.size()), 90, 2) << "one set per frame";
    EXPECT_NEAR(keys.back().time - keys.front().time, 3.0, 0.1);
    EXPECT_NEAR(time(), start + 3.0, 1.0 / kFps + 1e-9) << "the composition kept up with the take";
    for (const Keyframe& key : keys)
        EXPECT_NEAR(key.time * kFps, std::round(key.time * kFps), 1e-6)
            << "on a frame: " << key.time;
    EXPECT_GT(arrivals.size(), 170u);

    lmv_platform::LogCapture log;
    record("stop");
    EXPECT_TRUE(log.contains("[LMV Record] Continuous recording stopped at time"));
    double stopped = time();
    phone->move({9, 0, 0, 0, 0, 0});
    pass();
    pass();
    EXPECT_EQ(time(), stopped) << "after the take the time no longer moves";
}

TEST_F(RealTimeTakeTest, LatePassesKeepEveryKeyOnTheFrameItsSampleArrivedIn) {
    double start = time();
    record("start");
    std::vector<double> arrivals = perform(3.0, 4);
    // The pitch each frame's samples carried (the clock moves in whole milliseconds, as the
    // plug-in reads it), and the start's own set.
    std::map<int64_t, std::vector<double>> sampled;
    for (double t : arrivals)
        sampled[frameOf(start + std::round(t * 1000) / 1000)].push_back(static_cast<float>(t * 10));
    sampled[frameOf(start)].push_back(0);
    auto& keys = orientationKeys();
    int64_t previous = -1;
    for (const Keyframe& key : keys) {
        int64_t frame = std::llround(key.time * kFps);
        auto found = sampled.find(frame);
        ASSERT_NE(found, sampled.end()) << "a key on frame " << frame << " with no sample in it";
        bool fromThisFrame = false;
        for (double pitch : found->second) fromThisFrame |= std::fabs(key.value[0] - pitch) < 1e-4;
        EXPECT_TRUE(fromThisFrame) << "frame " << frame << " holds " << key.value[0]
                                   << ", which no sample of that frame carried";
        EXPECT_GT(frame, previous) << "at most one set per frame";
        previous = frame;
    }
    // Three passes in four are on time; a late one sleeps through a frame or two.
    EXPECT_GT(keys.size(), 60u);
    EXPECT_NEAR(time(), start + 3.0, 1.0 / kFps + 1e-9);
}

// The host's main thread held 1.5 s in the middle of a take: the pass after it writes a set
// for every frame it missed, from the samples that arrived in each, on the composition's own
// frames (NTSC rates exactly, and rates that are not whole numbers).
TEST_F(RealTimeTakeTest, AHeldHostLosesNoFrameAtAnyRate) {
    for (double fps : {23.976, 29.97, 23.5, 25.0}) {
        SCOPED_TRACE(fps);
        auto& comp = *activeComp().comp;
        comp.fps = hostsim::frameRateOf(fps).fps();
        comp.time = 0;
        orientationKeys().clear();
        pass();
        double frame = 1.0 / comp.fps;
        holdFrom = 1.0, holdUntil = 2.5;
        record("start");
        std::vector<double> arrivals = perform(3.0);
        record("stop");

        // The pitch each frame's newest sample carried, by frame.
        std::map<int64_t, double> newest;
        for (double t : arrivals)
            newest[static_cast<int64_t>(std::floor(std::round(t * 1000) / 1000 / frame + 1e-6))] =
                static_cast<float>(t * 10);
        const auto& keys = orientationKeys();
        ASSERT_FALSE(keys.empty());
        int64_t lastSampled = newest.rbegin()->first;
        for (size_t i = 0; i < keys.size(); ++i) {
            double frames = keys[i].time / frame;
            ASSERT_NEAR(frames, std::round(frames), 1e-6) << "off the frame grid: " << keys[i].time;
            EXPECT_EQ(std::llround(frames), static_cast<int64_t>(i)) << "one set on every frame";
            auto sampled = newest.find(std::llround(frames));
            if (i > 0 && std::llround(frames) <= lastSampled) {
                ASSERT_NE(sampled, newest.end());
                EXPECT_NEAR(keys[i].value[0], sampled->second, 1e-4)
                    << "frame " << i << " holds the newest sample that arrived in it";
            }
        }
        EXPECT_GE(static_cast<int64_t>(keys.size()), lastSampled + 1);
        holdFrom = holdUntil = -1;
    }
}

// A take over an earlier one leaves none of the earlier keys in its span, though a slow phone
// keys only some of its frames; the earlier keys after its span stay.
TEST_F(RealTimeTakeTest, ATakeOverAnEarlierTakeReplacesItsKeysInItsSpan) {
    pitchOffset = 100;
    record("start");
    perform(2.0);
    record("stop");
    size_t first = orientationKeys().size();
    ASSERT_GT(first, 55u);

    activeComp().comp->time = 0.5;
    phone->move({0, 0, 0, 0, 0, 0});
    pass();
    pitchOffset = 0;
    sampleInterval = 1.0 / 20;  // keys about one frame in two
    record("start");
    perform(1.0);
    record("stop");
    double spanEnd = 0;
    for (const Keyframe& key : orientationKeys())
        if (key.value[0] < 50) spanEnd = std::max(spanEnd, key.time);
    EXPECT_GT(spanEnd, 1.4);
    for (const Keyframe& key : orientationKeys()) {
        if (key.time < 0.5 - 1e-9) continue;  // the earlier take's start set: not in the span
        bool inSpan = key.time >= 0.5 - 1e-9 && key.time <= spanEnd + 1e-9;
        EXPECT_EQ(key.value[0] < 50, inSpan) << "key at " << key.time << " holds " << key.value[0];
    }
}

// The timing chosen during a take applies from the next take.
TEST_F(RealTimeTakeTest, SwitchingTheTimingDuringATakeWaitsForTheNextTake) {
    record("start");
    setRealTimeTakes(false);
    perform(1.0);
    EXPECT_NEAR(time(), 1.0, 1.0 / kFps + 1e-9) << "the running take keeps real time";
    record("stop");
    double stopped = time();
    record("start");
    phone->move({5, 0, 0, 0, 0, 0});
    pass();
    EXPECT_NEAR(time(), stopped + 2.0 / kFps, 1e-9) << "the next take steps a frame per motion";
    record("stop");
}

TEST_F(RealTimeTakeTest, HeldStillTheTimeMovesOnWithoutKeys) {
    double start = time();
    record("start");
    size_t atStart = orientationKeys().size();
    for (int i = 0; i < 30; ++i) pass();  // 0.6 s without a datagram
    EXPECT_EQ(orientationKeys().size(), atStart);
    EXPECT_NEAR(time(), start + 0.6, 1.0 / kFps + 1e-9);
}

TEST_F(RealTimeTakeTest, ATakeThatRunsPastTheEndStopsWritingAndSaysSoOnce) {
    double duration = activeComp().comp->duration;
    activeComp().comp->time = duration - 0.5;
    pass();
    lmv_platform::LogCapture log;
    record("start");
    perform(1.0);
    double lastFrame = duration - 1.0 / kFps;
    for (const Keyframe& key : orientationKeys()) EXPECT_LE(key.time, lastFrame + 1e-9);
    EXPECT_NEAR(time(), lastFrame, 1e-9);
    EXPECT_EQ(log.count("[LMV Record] Real-time take reached the end of the composition at time "
                        "9.967"),
              1u)
        << lmv_test::logText(log);
}

TEST_F(RealTimeTakeTest, SingleSetsKeepTheirFrameStep) {
    activeComp().comp->time = 1;
    record("single");
    EXPECT_NEAR(time(), 1 + 1.0 / kFps, 1e-9);
    ASSERT_EQ(orientationKeys().size(), 1u);
}

TEST(RealTimeTakeTiming, FramesAndTheirHostTimes) {
    RealTimeTake take(nullptr, {30, 30}, 5000, {1, 30}, {300, 30});
    EXPECT_EQ(take.frameAt(5000), 30);
    EXPECT_EQ(take.frameAt(4000), 30) << "before the start is the start's frame";
    EXPECT_EQ(take.frameAt(5100), 33) << "1.1 s sits on a frame boundary";
    EXPECT_EQ(take.lastFrame(), 299);
    EXPECT_FALSE(take.wantsFrame("a", 30)) << "the start frame has its set";
    EXPECT_TRUE(take.wantsFrame("a", 31));
    take.markKeyed("a", 31);
    EXPECT_FALSE(take.wantsFrame("a", 31)) << "one set per frame";
    EXPECT_TRUE(take.wantsFrame("b", 31)) << "each phone has its own sets";
    EXPECT_FALSE(take.wantsFrame("a", 300)) << "past the end";
    EXPECT_DOUBLE_EQ(take.lastKeyedSeconds("a"), 31.0 / 30);
    EXPECT_DOUBLE_EQ(take.lastKeyedSeconds("b"), 1.0) << "the start until its first set";

    // Frames are whole multiples of the frame duration the host gives, at any rate.
    struct Case {
        AegpTime frameDuration;
        int64_t frame;
        int32_t value;
        uint32_t scale;
    };
    const Case cases[] = {{{1, 30}, 45, 45, 30},
                          {{100, 2400}, 7, 700, 2400},
                          {{1001, 24000}, 3, 3003, 24000},
                          {{1001, 30000}, 3, 3003, 30000},
                          {{1001, 60000}, 2, 2002, 60000},
                          {{200, 4700}, 5, 1000, 4700},
                          {{1001, 30000}, 3000000, 100100000, 1000}};
    for (const Case& c : cases) {
        AegpTime t = RealTimeTake(nullptr, {0, 1}, 0, c.frameDuration, {100, 1}).timeOf(c.frame);
        EXPECT_EQ(t.value, c.value) << c.frameDuration.value << "/" << c.frameDuration.scale;
        EXPECT_EQ(t.scale, c.scale) << c.frameDuration.value << "/" << c.frameDuration.scale;
    }
}

}  // namespace
