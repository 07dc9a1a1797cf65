// Which cameras are on while phones drive them, the camera list phones read, and the
// viewer's split view.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/camera_index.h"
#include "host/plugin_session.h"
#include "host/split_view.h"
#include "hostsim/playback.h"
#include "platform/log.h"

namespace {

using hostsim::host;
using hostsim::LayerType;
using lmv_test::PluginSession;

class CameraSwitchingTest : public PluginSession {
  protected:
    // Cameras A and B on, C off; the demo's own camera removed so only these three count.
    void SetUp() override {
        PluginSession::SetUp();
        hostsim::Composition& comp = *activeComp().comp;
        host().project.deleteLayer(comp, layer("Camera 1")->id);
        for (const char* name : {"C", "B", "A"})
            host().project.addLayer(comp, LayerType::Camera, name);
        layer("C")->video = false;
    }
    std::string switches() {
        std::string out;
        for (const char* name : {"A", "B", "C"}) out += layer(name)->video ? "1" : "0";
        return out;
    }
    const hostsim::Viewer& viewer() { return activeComp().comp->viewer; }
};

TEST_F(CameraSwitchingTest, PhoneCamerasAreOnAndTheUsersSwitchesComeBack) {
    auto& watcher = connectPhone("127.0.0.9", "");  // a stream client that drives nothing
    (void)watcher;
    pass();
    EXPECT_EQ(switches(), "110") << "no phone entry: the switches are the user's";

    auto& first = connectPhone("127.0.0.2", "Phone 1", "B");
    pass();
    EXPECT_EQ(switches(), "010");
    auto& second = connectPhone("127.0.0.3", "Phone 2", "C");
    pass();
    EXPECT_EQ(switches(), "011");

    // A camera added meanwhile has no saved switch and keeps the one it has on restore.
    host().project.addLayer(*activeComp().comp, LayerType::Camera, "D");
    disconnectPhone(first);
    disconnectPhone(second);
    pass();
    EXPECT_EQ(switches(), "110") << "the switches saved before the first phone came back";
    EXPECT_FALSE(layer("D")->video) << "switched off while phones drove cameras, and kept so";
}

// A composition of many layers is swept a slice per pass: no pass reads them all, and a
// phone still finds the camera below them (none is made in its place).
TEST_F(CameraSwitchingTest, ManyLayersAreReadASlicePerPass) {
    hostsim::Composition& comp = *activeComp().comp;
    host().project.addLayer(comp, LayerType::Camera, "Deep");
    for (int i = 0; i < 20000; ++i)
        host().project.addLayer(comp, LayerType::Solid, "Solid " + std::to_string(i));
    auto& phone = connectPhone("127.0.0.2", "Phone 1", "Deep");
    uint64_t most = 0;
    for (int i = 0; i < 20; ++i) {
        phone.move({10.0f + i, 0, 0, 0, 0, 0});  // as a phone does, all the while
        uint64_t before = host().hostCalls;
        pass();
        most = std::max(most, host().hostCalls - before);
    }
    EXPECT_LT(most, 2u * kSweepLayers + 1000) << "a pass reads a slice, not 20,000 layers";
    int named = 0;
    for (const auto& l : comp.layers) named += l->name == "Deep";
    EXPECT_EQ(named, 1) << "the phone drives the camera it named, made by no one else";
    ASSERT_FALSE(layer("Deep")->streams.at(hostsim::StreamId::Orientation).keys.empty() &&
                 layer("Deep")->streams.at(hostsim::StreamId::Orientation).value[0] == 0)
        << "the phone moved it";
    EXPECT_EQ(switches(), "000") << "the other cameras were switched off once found";
}

TEST_F(CameraSwitchingTest, ALayoutThatResolvesToGoToTimeIsNeverRun) {
    // In some hosts the layout's menu text finds the Go to Time command: it must not run.
    host().menuCommandOverrides["1 View"] = hostsim::menuCommandId("Go to Time...");
    lmv_platform::LogCapture log;
    connectPhone("127.0.0.2", "Phone 1", "B");
    pass();
    EXPECT_TRUE(log.contains("layout-blocked(would-be-goto-time)/2154")) << lmv_test::logText(log);
    EXPECT_EQ(host().dialogsOpened, 0) << "the Go to Time dialog is never opened";
}

TEST_F(CameraSwitchingTest, GetCamerasListsTheCompositionsCameras) {
    request("GET", "/info");  // a phone is there: the passes publish
    pass();
    EXPECT_EQ(request("GET", "/cameras"), R"({"cameras":["A","B","C"]})");
    // No composition active: the last active one's cameras stay listed.
    host().project.active = host().project.itemByName("clip.mov");
    for (int i = 0; i < 130; ++i) pass();
    EXPECT_EQ(request("GET", "/cameras"), R"({"cameras":["A","B","C"]})");
}

TEST_F(CameraSwitchingTest, WithNothingEverActiveTheFirstCompositionIsListed) {
    host().project.active = host().project.itemByName("clip.mov");
    request("GET", "/info");
    pass();
    EXPECT_EQ(request("GET", "/cameras"), R"({"cameras":["A","B","C"]})");
}

// With no phone streaming or asking, a pass asks the host nothing; the request that wakes the
// phones up waits for the next pass, which publishes what is true then.
TEST_F(CameraSwitchingTest, AQuietSpellAsksTheHostNothingAndTheNextRequestGetsAFreshList) {
    uint64_t before = host().hostCalls;
    for (int i = 0; i < 5; ++i) pass();
    EXPECT_EQ(host().hostCalls, before) << "no phone: the passes ask the host nothing";
    layer("C")->name = "C2";
    std::thread idle([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pass();
    });
    EXPECT_EQ(request("GET", "/cameras"), R"({"cameras":["A","B","C2"]})");
    idle.join();
}

TEST_F(CameraSwitchingTest, CamerasWithoutNamesGiveAnEmptyList) {
    for (const char* name : {"A", "B", "C"}) layer(name)->name = "";
    pass();
    EXPECT_EQ(request("GET", "/cameras"), R"({"cameras":[]})");
}

TEST_F(CameraSwitchingTest, TwoPhonesSplitTheViewerAndLaterPassesLeaveItAlone) {
    lmv_platform::LogCapture log;
    auto& first = connectPhone("127.0.0.2", "Phone 1", "A");
    auto& second = connectPhone("127.0.0.3", "Phone 2", "B");
    pass();
    EXPECT_EQ(viewer().layout, "2 Views Horizontal");
    // A view has no camera a script can set (the scripting guide's View: "active", "options",
    // setActive()): each name the layout script tries is refused, and every view looks
    // through the composition's active camera until the user picks one in the viewer.
    ASSERT_EQ(viewer().views.size(), 2u);
    EXPECT_EQ(viewer().views[0], std::nullopt);
    EXPECT_EQ(viewer().views[1], std::nullopt);
    EXPECT_TRUE(log.contains(
        "[LMV viewer-sync] phones=2|views=1|layout=2 Views Horizontal/4102|views2=2|"
        "viewProps=active,options|set/activeCamera-err|set/camera-err|set/sourceCamera-err|"
        "set/cameraLayer-err|set/activeCamera-err|set/camera-err|set/sourceCamera-err|"
        "set/cameraLayer-err"))
        << lmv_test::logText(log);
    int changes = viewer().changes;
    for (int i = 0; i < 3; ++i) pass();
    EXPECT_EQ(viewer().changes, changes) << "the same phones run nothing again";

    auto& third = connectPhone("127.0.0.4", "Phone 3", "C");
    pass();
    EXPECT_EQ(viewer().layout, "4 Views");
    EXPECT_EQ(host().dialogsOpened, 0) << "the Go to Time dialog is never opened";

    requestSplitViewSync();
    changes = viewer().changes;
    pass();
    EXPECT_GT(viewer().changes, changes) << "a requested sync lays the viewer out again";

    disconnectPhone(first);
    disconnectPhone(second);
    disconnectPhone(third);
    connectPhone("127.0.0.9", "");  // a client remains, without a camera
    pass();
    EXPECT_EQ(viewer().layout, "1 View") << "the last phone entry gone: one view again";
}

TEST_F(CameraSwitchingTest, CameraNamesReachTheLayoutScriptIntact) {
    const std::string quoted = "Cam \"Q\" \\ 1";
    const std::string accented = "Cam\xC3\xA9ra \xE2\x9C\x93";
    hostsim::Composition& comp = *activeComp().comp;
    host().project.addLayer(comp, LayerType::Camera, quoted);
    host().project.addLayer(comp, LayerType::Camera, accented);
    lmv_platform::LogCapture log;
    connectPhone("127.0.0.2", "Phone 1", quoted);
    connectPhone("127.0.0.3", "Phone 2", accented);
    pass();
    ASSERT_EQ(viewer().views.size(), 2u);
    // The script finds both layers by their names (it then tries to set each view's camera,
    // which the host refuses).
    EXPECT_TRUE(log.contains("[LMV viewer-sync] phones=2|")) << lmv_test::logText(log);
    EXPECT_FALSE(log.contains("layer-not-found"))
        << "quotes, backslashes and a name outside ASCII reach the script intact: "
        << lmv_test::logText(log);
    EXPECT_NE(splitViewScript({quoted}).find(R"(var cams = ["Cam \"Q\" \\ 1"];)"),
              std::string::npos);
}

}  // namespace
