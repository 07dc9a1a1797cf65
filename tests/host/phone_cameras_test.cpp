// Phones driving camera layers: finding and creating them, motion and lens values as static
// values or temporary keyframes, and what changes when the composition does.
#include <gtest/gtest.h>

#include "host/plugin_session.h"
#include "platform/log.h"

namespace {

using hostsim::host;
using hostsim::Layer;
using hostsim::StreamId;
using hostsim::Vec3;
using lmv_test::PluginSession;

// Follows motion and lens values from a phone or an HTTP request through a pass into the layers of
// the active composition. Sending only leaves values for the plug-in and pass() applies them, so a
// test sends, passes, then reads the streams. The camera is found by name or created, and its
// position is a base captured once plus the phone's offsets. Between passes the plug-in remembers
// that base, the temporary key and the last lens values, so the order of the steps within a test
// matters.
class PhoneCamerasTest : public PluginSession {
  protected:
    // Counts instead of looking up one layer, since a lookup by name would not reveal a duplicate
    // made by a later pass.
    int layersNamed(const std::string& name) {
        int n = 0;
        for (const auto& l : activeComp().comp->layers) n += l->name == name;
        return n;
    }
    void addUserKey(Layer& l, StreamId stream, double time, Vec3 value) {
        auto& keys = l.streams.at(stream).keys;
        keys.push_back({time, value});
        // Keys are kept in time order, which the tests rely on when they pick one by index.
        std::sort(keys.begin(), keys.end(),
                  [](const auto& a, const auto& b) { return a.time < b.time; });
    }
    void postLens(const std::string& body) {
        request("POST", "/camera", body);
        pass();
    }
};

TEST_F(PhoneCamerasTest, FirstMotionCreatesTheCameraAtTheCentreAndMovesIt) {
    lmv_platform::LogCapture log;
    auto& phone = connectPhone("127.0.0.2", "Phone A");
    phone.move({10, 20, 30, 1, 2, 3});
    pass();
    Layer* camera = layer("Phone A");
    ASSERT_NE(camera, nullptr) << "a camera named after the phone";
    EXPECT_EQ(camera->type, hostsim::LayerType::Camera);
    EXPECT_FALSE(camera->autoOrient) << "orient toward point of interest is off";
    EXPECT_TRUE(log.contains("[LMV] Created camera layer: Phone A (phoneName=Phone A)"));
    EXPECT_TRUE(log.contains(
        "[LMV Motion] Applying motion ip=\"127.0.0.2\" name=\"Phone A\" orient=(10.0,20.0,30.0)"));
    // The base position lies one zoom distance in front of the centre, at z = -zoom, so the value
    // is read from the new layer rather than assumed.
    double zoom = camera->streams.at(StreamId::Zoom).value[0];
    EXPECT_EQ(valueOf("Phone A", StreamId::Orientation), (Vec3{10, 20, 30}));
    expectNear(valueOf("Phone A", StreamId::Position), {960 + 1, 540 + 2, -zoom + 3},
               "the base position (the centre) plus the offsets");
    EXPECT_TRUE(camera->streams.at(StreamId::Orientation).keys.empty()) << "no keys: static values";

    // Orientation is absolute, so it is simply replaced. For the position, offsets of 0 in x and y
    // must give 960 and 540 again; adding to the last position would leave 961 and 542.
    phone.move({-5, 0, 0, 0, 0, 100});
    pass();
    EXPECT_EQ(layersNamed("Phone A"), 1) << "later passes reuse the layer";
    EXPECT_EQ(valueOf("Phone A", StreamId::Orientation), (Vec3{-5, 0, 0}));
    expectNear(valueOf("Phone A", StreamId::Position), {960, 540, -zoom + 100},
               "offsets add to the base captured once, not to the last position");
}

TEST_F(PhoneCamerasTest, InvertedAxesAreNegated) {
    // Yaw is not named, so the middle angle keeps its sign: 10, 20, 30 becomes -10, 20, -30.
    request("GET", "/invert?pitch=1&roll=1");
    auto& phone = connectPhone("127.0.0.2", "Phone A");
    phone.move({10, 20, 30, 0, 0, 0});
    pass();
    EXPECT_EQ(valueOf("Phone A", StreamId::Orientation), (Vec3{-10, 20, -30}));
}

TEST_F(PhoneCamerasTest, AResetReadsTheBasePositionAgain) {
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    phone.move({0, 0, 0, 5, 5, 5});
    pass();
    // The camera's original position plus 5 on each axis, kept to compare with after the user's
    // change.
    Vec3 moved = valueOf("Camera 1", StreamId::Position);
    // The user puts the camera somewhere else, without keyframes.
    layer("Camera 1")->streams.at(StreamId::Position).value = {100, 200, -300};
    // The same offsets are added to the old base, so the result equals the earlier one and the
    // user's placement is overwritten.
    phone.move({0, 0, 0, 5, 5, 5});
    pass();
    EXPECT_EQ(valueOf("Camera 1", StreamId::Position), moved) << "the base is captured once";

    layer("Camera 1")->streams.at(StreamId::Position).value = {100, 200, -300};
    phone.reset();
    pass();
    EXPECT_EQ(valueOf("Camera 1", StreamId::Position), (Vec3{100, 200, -300}))
        << "a reset takes the camera's position now as the base, plus zero offsets";
    // The new base holds for later motion as well: 100 + 10 = 110, with y and z unchanged.
    phone.move({0, 0, 0, 10, 0, 0});
    pass();
    EXPECT_EQ(valueOf("Camera 1", StreamId::Position), (Vec3{110, 200, -300}));
    EXPECT_EQ(layersNamed("Phone A"), 0) << "the phone's camera name was used";
}

TEST_F(PhoneCamerasTest, ADeletedCameraIsFoundAgainByNameOrCreatedAgain) {
    auto& phone = connectPhone("127.0.0.2", "Phone A");
    phone.move({1, 0, 0, 0, 0, 0});
    pass();
    hostsim::Composition& comp = *activeComp().comp;
    // Deleted, and another camera of the same name made by the user: that one is found.
    host().project.deleteLayer(comp, layer("Phone A")->id);
    // Only the name links this layer to the phone. Holding on to the deleted layer, or creating
    // one without looking, would fail the count or the value below.
    host().project.addLayer(comp, hostsim::LayerType::Camera, "Phone A");
    phone.move({2, 0, 0, 0, 0, 0});
    pass();
    EXPECT_EQ(layersNamed("Phone A"), 1);
    EXPECT_EQ(valueOf("Phone A", StreamId::Orientation)[0], 2);
    // Deleted with nothing in its place: created again.
    host().project.deleteLayer(comp, layer("Phone A")->id);
    phone.move({3, 0, 0, 0, 0, 0});
    pass();
    ASSERT_EQ(layersNamed("Phone A"), 1);
    EXPECT_EQ(valueOf("Phone A", StreamId::Orientation)[0], 3);
}

TEST_F(PhoneCamerasTest, KeyframedStreamsGetOneTemporaryKeyAndUserKeysStay) {
    Layer& camera = *layer("Camera 1");
    addUserKey(camera, StreamId::Orientation, 0, {0, 0, 0});
    addUserKey(camera, StreamId::Orientation, 5, {50, 50, 50});
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    // Refers to the stream's own list, so it shows what each pass did without being fetched again.
    auto& keys = camera.streams.at(StreamId::Orientation).keys;

    // Between the user's keys at 0 and 5 s, so a key added here lands at index 1.
    activeComp().comp->time = 2;
    phone.move({7, 8, 9, 0, 0, 0});
    pass();
    ASSERT_EQ(keys.size(), 3u) << "one temporary key at the current time";
    EXPECT_EQ(keys[1].time, 2);
    EXPECT_EQ(keys[1].value, (Vec3{7, 8, 9}));
    EXPECT_EQ(keys[1].in, "linear");

    // The time has not moved, so the key at 2 s is rewritten in place; adding one per pass would
    // fill the stream with keys.
    phone.move({1, 2, 3, 0, 0, 0});
    pass();
    ASSERT_EQ(keys.size(), 3u) << "the next value replaces the temporary key";
    EXPECT_EQ(keys[1].value, (Vec3{1, 2, 3}));

    // Now the time falls on a user's key. The phone's 4, 4, 4 is dropped for this stream, because
    // writing it would destroy the 50, 50, 50 set there.
    activeComp().comp->time = 5;
    phone.move({4, 4, 4, 0, 0, 0});
    pass();
    ASSERT_EQ(keys.size(), 2u) << "the temporary key at 2 s went; none was added at 5 s";
    EXPECT_EQ(keys[0].time, 0);
    EXPECT_EQ(keys[1].time, 5);
    EXPECT_EQ(keys[1].value, (Vec3{50, 50, 50})) << "the user's key at 5 s is left alone";
    EXPECT_TRUE(camera.streams.at(StreamId::Position).keys.empty())
        << "the unkeyed position took a static value";
}

TEST_F(PhoneCamerasTest, LensValuesApplyWhenTheyChangeAndAlwaysTheFirstTime) {
    connectPhone("127.0.0.2", "Phone A");
    // The first values have nothing to be compared with, so each is written. The switch for depth
    // of field is stored as a number, 1 for true.
    postLens(R"({"deviceName":"Phone A","zoom":1200,"focusDistance":800,"aperture":4,)"
             R"("blurLevel":50,"dof":true})");
    ASSERT_NE(layer("Phone A"), nullptr) << "lens values create the phone's camera too";
    EXPECT_EQ(valueOf("Phone A", StreamId::Zoom)[0], 1200);
    EXPECT_EQ(valueOf("Phone A", StreamId::FocusDistance)[0], 800);
    EXPECT_EQ(valueOf("Phone A", StreamId::Aperture)[0], 4);
    EXPECT_EQ(valueOf("Phone A", StreamId::BlurLevel)[0], 50);
    EXPECT_EQ(valueOf("Phone A", StreamId::DepthOfField)[0], 1);

    // The user changes the zoom; values the phone repeats within 1e-4 leave it alone.
    layer("Phone A")->streams.at(StreamId::Zoom).value[0] = 333;
    // 1200.00005 is 0.00005 from the 1200 sent before, under the 0.0001 limit, so nothing is
    // written. The comparison is with the phone's last value, not the layer's: against 333 it
    // would count as a change.
    postLens(R"({"deviceName":"Phone A","zoom":1200.00005,"focusDistance":800,"aperture":4,)"
             R"("blurLevel":50,"dof":true})");
    EXPECT_EQ(valueOf("Phone A", StreamId::Zoom)[0], 333);
    // Zoom and depth of field differ from the last message, so both are written, and the user's
    // 333 gives way to 1300.
    postLens(R"({"deviceName":"Phone A","zoom":1300,"focusDistance":800,"aperture":4,)"
             R"("blurLevel":50,"dof":false})");
    EXPECT_EQ(valueOf("Phone A", StreamId::Zoom)[0], 1300);
    EXPECT_EQ(valueOf("Phone A", StreamId::DepthOfField)[0], 0);
}

TEST_F(PhoneCamerasTest, AnotherCompositionGetsItsOwnCamerasAndFreshLensStates) {
    auto& phone = connectPhone("127.0.0.2", "Phone A");
    phone.move({1, 0, 0, 0, 0, 0});
    // The pass inside postLens applies the motion sent just before as well, so the first
    // composition has its camera before the switch.
    postLens(R"({"deviceName":"Phone A","zoom":1200})");
    host().project.active = host().project.itemByName("Second Comp");
    phone.move({2, 0, 0, 0, 0, 0});
    pass();
    ASSERT_NE(layer("Phone A"), nullptr) << "created in the new composition";
    EXPECT_EQ(valueOf("Phone A", StreamId::Orientation)[0], 2);
    // Had the lens state been carried over, this repeated 1200 would be skipped and the new camera
    // would keep the zoom it was created with.
    postLens(R"({"deviceName":"Phone A","zoom":1200})");
    EXPECT_EQ(valueOf("Phone A", StreamId::Zoom)[0], 1200)
        << "the same values count as new in the new composition";

    host().project.active = host().project.itemByName("Main Comp");
    phone.move({3, 0, 0, 0, 0, 0});
    pass();
    // The camera made before the switch is still in this composition; going by a remembered layer
    // of the other one would add a second.
    EXPECT_EQ(layersNamed("Phone A"), 1) << "found again by name on the way back";
    EXPECT_EQ(valueOf("Phone A", StreamId::Orientation)[0], 3);
}

TEST_F(PhoneCamerasTest, ANonAsciiPhoneNameFindsItsOwnLayerAgain) {
    // Accented letters and a symbol as UTF-8 bytes. The name goes into the layer on the first pass
    // and is searched for on the second, so a character lost on the way would produce a second
    // camera.
    const std::string name = "T\xC3\xA9l\xC3\xA9phone \xE2\x9C\x93";
    auto& phone = connectPhone("127.0.0.2", name);
    phone.move({1, 0, 0, 0, 0, 0});
    pass();
    phone.move({2, 0, 0, 0, 0, 0});
    pass();
    EXPECT_EQ(layersNamed(name), 1);
    EXPECT_EQ(valueOf(name, StreamId::Orientation)[0], 2);
}

TEST_F(PhoneCamerasTest, ARegistrationNamesTheCameraThePhoneDrives) {
    auto& phone = connectPhone("127.0.0.2", "Phone A");
    phone.move({1, 0, 0, 0, 0, 0});
    pass();
    // Sent from the phone's own address, so that it changes the camera of the phone already
    // connected.
    request("POST", "/register", R"({"deviceName":"Phone A","cameraName":"Camera 1"})",
            phone.source);
    phone.move({6, 0, 0, 0, 0, 0});
    pass();
    // The 6 goes to the newly named camera alone; the 1 below is left from the first move.
    EXPECT_EQ(valueOf("Camera 1", StreamId::Orientation)[0], 6);
    EXPECT_EQ(valueOf("Phone A", StreamId::Orientation)[0], 1) << "the old camera stays as it was";
}

}  // namespace
