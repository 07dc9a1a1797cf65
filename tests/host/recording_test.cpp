// Recording phones' cameras as keyframes: single sets, continuous takes, the frame step.
#include <gtest/gtest.h>

#include "host/plugin_session.h"
#include "platform/log.h"

namespace {

using hostsim::host;
using hostsim::Keyframe;
using hostsim::StreamId;
using hostsim::Vec3;
using lmv_test::PluginSession;

// One frame at the composition's 30 fps. Times reached by stepping are sums of this inexact
// fraction, so the tests compare them with a tolerance instead of for equality.
constexpr double kFrame = 1.0 / 30;

// This fixture never turns real-time takes on, so the takes here step: a pass that writes a set
// moves the composition one frame, and the time depends on the number of sets, not on the clock.
class RecordingTest : public PluginSession {
  protected:
    // The request is followed by exactly one pass, and that pass does the recording. Motion sent
    // just before the call is therefore picked up by the same pass, which the stop case of the
    // continuous take relies on.
    void record(const char* mode) {
        request("POST", "/record", std::string(R"({"mode":")") + mode + "\"}");
        pass();
    }
    // Returns the layer's own key list, not a copy. The layer must exist, since the pointer is
    // used unchecked, and a stream that is missing from the map makes at() throw.
    std::vector<Keyframe>& keys(const std::string& layerName, StreamId stream) {
        return layer(layerName)->streams.at(stream).keys;
    }
    double time() { return activeComp().comp->time; }
};

TEST_F(RecordingTest, ASingleSetWritesOneKeyPerStreamAndStepsOneFrame) {
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    request("POST", "/camera",
            R"({"deviceName":"Phone A","zoom":1500,"focusDistance":900,"aperture":2.8,)"
            R"("blurLevel":80,"dof":true})");
    // A whole second is exact in binary, so the key times below can be compared with EXPECT_EQ.
    activeComp().comp->time = 1;
    phone.move({10, 20, 30, 1, 2, 3});
    pass();
    // Read back after the pass instead of taken from the 1, 2, 3 that the phone sent, because the
    // recorded position also depends on the layer's base position. It has to be read before
    // recording moves the time on.
    Vec3 position = valueOf("Camera 1", StreamId::Position);

    lmv_platform::LogCapture log;
    record("single");
    EXPECT_TRUE(log.contains("[LMV Record] Single keyframe at time 1.000"));
    EXPECT_NEAR(time(), 1 + kFrame, 1e-9) << "the composition moved one frame on";
    struct Expected {
        StreamId stream;
        Vec3 value;
    };
    // Single-number streams use only the first component, and the depth of field switch is keyed
    // as 1 for true.
    const Expected expected[] = {
        {StreamId::Orientation, {10, 20, 30}}, {StreamId::Position, position},
        {StreamId::Zoom, {1500, 0, 0}},        {StreamId::FocusDistance, {900, 0, 0}},
        {StreamId::Aperture, {2.8, 0, 0}},     {StreamId::BlurLevel, {80, 0, 0}},
        {StreamId::DepthOfField, {1, 0, 0}},
    };
    for (const Expected& e : expected) {
        auto& k = keys("Camera 1", e.stream);
        ASSERT_EQ(k.size(), 1u) << hostsim::streamName(e.stream);
        // The key stands where the composition was before the step: 1, not 1 + 1/30.
        EXPECT_EQ(k[0].time, 1) << hostsim::streamName(e.stream);
        expectNear(k[0].value, e.value, hostsim::streamName(e.stream));
        EXPECT_EQ(k[0].in, "linear");
        EXPECT_EQ(k[0].out, "linear");
    }
}

TEST_F(RecordingTest, AContinuousTakeWritesASetOnEachPassWithMotionAndStopEndsIt) {
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    phone.move({1, 0, 0, 0, 0, 0});
    pass();
    // Start writes a set of its own, although the pass before it already consumed the motion: one
    // key at 0, then the time steps to 1/30.
    record("start");
    EXPECT_EQ(keys("Camera 1", StreamId::Orientation).size(), 1u);
    EXPECT_NEAR(time(), kFrame, 1e-9);

    phone.move({2, 0, 0, 0, 0, 0});
    pass();
    EXPECT_EQ(keys("Camera 1", StreamId::Orientation).size(), 2u);
    EXPECT_NEAR(time(), 2 * kFrame, 1e-9);

    for (int i = 0; i < 3; ++i) pass();  // the phone is held still: no datagrams
    EXPECT_EQ(keys("Camera 1", StreamId::Orientation).size(), 2u) << "nothing new to record";
    EXPECT_NEAR(time(), 2 * kFrame, 1e-9) << "and the time stays";

    // No pass runs between this motion and the stop, so only the stop's own pass can record it.
    // The third key goes to 2/30 and the time ends at 3/30.
    phone.move({3, 0, 0, 0, 0, 0});
    record("stop");
    auto& k = keys("Camera 1", StreamId::Orientation);
    ASSERT_EQ(k.size(), 3u) << "stop writes the last set";
    EXPECT_EQ(k[2].value[0], 3);
    EXPECT_NEAR(time(), 3 * kFrame, 1e-9);

    phone.move({4, 0, 0, 0, 0, 0});
    pass();
    EXPECT_EQ(keys("Camera 1", StreamId::Orientation).size(), 4u)
        << "after the take the live preview adds its one temporary key at the new time";
    EXPECT_NEAR(time(), 3 * kFrame, 1e-9) << "but the time no longer moves";
    // The time stands still at 3/30, so this motion lands on the preview key already there and the
    // count stays at 4.
    phone.move({5, 0, 0, 0, 0, 0});
    pass();
    EXPECT_EQ(keys("Camera 1", StreamId::Orientation).size(), 4u);
}

// A take that steps a frame per motion keys the pose at the pass's own time: the live
// preview's key at that time would be the same key written twice.
TEST_F(RecordingTest, ATakePassWritesEachKeyOnce) {
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    phone.move({1, 0, 0, 0, 0, 0});
    pass();
    record("start");
    for (float pan : {2.0f, 3.0f}) {
        // The host's call counter runs on for the whole test, so each round takes the difference
        // around its own motion and pass, which leaves out what start inserted.
        auto inserts = [] { return host().callsByName["AEGP_InsertKeyframe"]; };
        uint64_t before = inserts();
        phone.move({pan, 0, 0, 0, 0, 0});
        pass();
        EXPECT_EQ(inserts() - before, 2u) << "one key for the orientation, one for the position";
        auto& k = keys("Camera 1", StreamId::Orientation);
        EXPECT_EQ(k.back().value[0], pan);
        EXPECT_NEAR(k.back().time, time() - kFrame, 1e-9) << "keyed where the pass stood";
    }
    // One key from start and one from each of the two rounds.
    EXPECT_EQ(keys("Camera 1", StreamId::Position).size(), 3u);
}

// Several items selected in the Project panel hide the active item from scripts: the take's
// frame step still moves the composition on.
TEST_F(RecordingTest, ATakeStepsWithSeveralItemsSelected) {
    auto& project = host().project;
    project.selected = {project.itemByName("Main Comp"), project.itemByName("clip.mov")};
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    phone.move({1, 0, 0, 0, 0, 0});
    pass();
    record("start");
    EXPECT_NEAR(time(), kFrame, 1e-9);
    phone.move({2, 0, 0, 0, 0, 0});
    pass();
    EXPECT_NEAR(time(), 2 * kFrame, 1e-9);
    EXPECT_EQ(keys("Camera 1", StreamId::Orientation).size(), 2u);
}

TEST_F(RecordingTest, AtTheLastFrameTheTimeStays) {
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    phone.move({1, 0, 0, 0, 0, 0});
    // The composition lasts 10 s, so this is the start of its last frame and a step would land on
    // the end itself. The set is still written; only the step is left out.
    activeComp().comp->time = 10 - kFrame;
    pass();
    record("single");
    EXPECT_NEAR(time(), 10 - kFrame, 1e-9);
    EXPECT_EQ(keys("Camera 1", StreamId::Orientation).size(), 1u);
}

TEST_F(RecordingTest, APhoneThatNeverMovedRecordsTheLatestValuesOfAnyPhone) {
    auto& mover = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    connectPhone("127.0.0.3", "Phone B");
    mover.move({11, 22, 33, 0, 0, 0});
    pass();
    record("single");
    // Checked with ASSERT because keys() would otherwise dereference a null layer.
    ASSERT_NE(layer("Phone B"), nullptr);
    auto& k = keys("Phone B", StreamId::Orientation);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].value, (Vec3{11, 22, 33}));
    EXPECT_TRUE(keys("Phone B", StreamId::Position).empty())
        << "no base position was read for it, so its position is not recorded";
    EXPECT_TRUE(keys("Phone B", StreamId::Zoom).empty()) << "it sent no lens values";
}

TEST_F(RecordingTest, LensValuesDuringATakeAreRecordedButNotShown) {
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    phone.move({1, 0, 0, 0, 0, 0});
    pass();
    record("start");
    // Read once the take is running, so the comparison covers only what the lens request changes.
    double zoomBefore = valueOf("Camera 1", StreamId::Zoom)[0];
    request("POST", "/camera", R"({"deviceName":"Phone A","zoom":2000})");
    pass();
    EXPECT_EQ(valueOf("Camera 1", StreamId::Zoom)[0], zoomBefore) << "not shown during the take";
    phone.move({2, 0, 0, 0, 0, 0});
    pass();
    // The start's set was written before the request and holds no zoom, so the single key shows
    // that one later set carried the 2000.
    auto& zoom = keys("Camera 1", StreamId::Zoom);
    ASSERT_EQ(zoom.size(), 1u);
    EXPECT_EQ(zoom[0].value[0], 2000);
}

}  // namespace
