// A phone (lumivane-phone) working the composition inside hostsim, process to process, as a
// user's phone does: the timeline, recording, the camera list, the stream and the viewer,
// read back through hostsim's control channel.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "pairing/json.h"
#include "support/eventually.h"
#include "support/hostsim_process.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace {

using lmv_test::eventually;
using lmv_test::HostsimProcess;

// Runs the phone tool as a separate process against the plug-in in a live hostsim, then reads the
// effect back from hostsim's own state. A command can return before the composition has changed,
// so effects are polled with eventually. Each test gets a new hostsim and a new phone folder, and
// ends with the check that hostsim released everything.
class PhoneSession : public testing::Test {
  protected:
    // Phone commands need a listening server, and the panel shown at start switches it on a little
    // later.
    void SetUp() override {
        ASSERT_TRUE(eventually(
            [&] { return hostsim.output().find("phone server started") != std::string::npos; }));
    }
    void TearDown() override {
        hostsim.request(R"({"op":"quit"})");
        EXPECT_EQ(hostsim.waitForExit(), 0) << hostsim.output();
        EXPECT_NE(hostsim.output().find("exit: every suite and handle was released"),
                  std::string::npos)
            << hostsim.output();
    }
    // Commands of one test share the APPDATA folder, so they act as the same phone. Error text is
    // merged into the output and shows up in failure messages.
    lmv_test::CommandResult phone(const std::string& arguments) {
        return lmv_test::runCommand("APPDATA='" + phoneHome.path().string() +
                                    "' " LMV_PHONE_BINARY " --server 127.0.0.1 " + arguments +
                                    " 2>&1");
    }
    // Returns a copy from a fresh state, so later changes need another call. Without an item of
    // that name the result is an empty value.
    JsonValue mainComp() {
        JsonValue state;
        EXPECT_TRUE(parseJsonDocument(hostsim.request(R"({"op":"state"})"), state));
        for (const JsonValue& item : state.find("items")->elements)
            if (item.find("name")->text == "Main Comp") return item;
        return {};
    }
    double compTime() { return mainComp().find("time")->number; }

    HostsimProcess hostsim{{"--show-panel"}};
    lmv_test::TempFolder phoneHome;
};

TEST_F(PhoneSession, ThePhoneScrubsAndPlaysTheTimeline) {
    auto seek = phone("timeline seek 2.5");
    ASSERT_EQ(seek.exitCode, 0) << seek.output;
    // 2.5 is exact in binary, so it can be compared with ==; the times built from 1/30 below need
    // a tolerance.
    EXPECT_TRUE(eventually([&] { return compTime() == 2.5; }));
    ASSERT_EQ(phone("timeline stepBack").exitCode, 0);
    EXPECT_TRUE(eventually([&] { return std::fabs(compTime() - (2.5 - 1.0 / 30)) < 1e-6; }));
    // The end is the start of the last frame, 10 - 1/30 or about 9.966667, not 10.
    ASSERT_EQ(phone("timeline goToEnd").exitCode, 0);
    EXPECT_TRUE(eventually([&] { return std::fabs(compTime() - (10 - 1.0 / 30)) < 1e-6; }));

    ASSERT_EQ(phone("timeline play").exitCode, 0);
    EXPECT_TRUE(eventually([&] {
        return phone("timeline").output.find("\"playing\":true") != std::string::npos;
    })) << "the viewer previews and the phone sees it";
    ASSERT_EQ(phone("timeline pause").exitCode, 0);
    EXPECT_TRUE(eventually(
        [&] { return phone("timeline").output.find("\"playing\":false") != std::string::npos; }));
}

TEST_F(PhoneSession, ARecordedKeyframeLandsOnThePhonesCameraAndTheTimeMovesOn) {
    ASSERT_EQ(phone("timeline seek 1").exitCode, 0);
    EXPECT_TRUE(eventually([&] { return compTime() == 1; }));
    // The phone streams (so it may drive a camera) while it records one keyframe set.
    lmv_test::TempFolder frames;
    std::string tool = "APPDATA='" + phoneHome.path().string() +
                       "' " LMV_PHONE_BINARY " --server 127.0.0.1 --name 'Phone A' ";
    // The record goes out once the stream delivered its first frame, not after a guess.
    std::string first = (frames.path() / "frame-00001.jpg").string();
    // The stream runs in the background while the shell looks for a non-empty first frame up to
    // 200 times, 0.02 s apart, so for about 4 s. Then the record command runs, and wait keeps the
    // shell until the stream has ended.
    auto run = lmv_test::runCommand(tool + "stream --seconds 3 --save '" + frames.path().string() +
                                    "' >/dev/null 2>&1 & for i in $(seq 1 200); do [ -s '" + first +
                                    "' ] && break; sleep 0.02; done; " + tool +
                                    "record single 2>&1; wait");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(frames.path() / "frame-00001.jpg"));
    EXPECT_TRUE(eventually([&] { return std::fabs(compTime() - (1 + 1.0 / 30)) < 1e-6; }))
        << "one frame on";
    // Kept in a local because camera and keys point into it.
    JsonValue comp = mainComp();
    const JsonValue* camera = nullptr;
    for (const JsonValue& layer : comp.find("layers")->elements)
        if (layer.find("name")->text == "Phone A") camera = &layer;
    ASSERT_NE(camera, nullptr) << "the phone's camera was created";
    const JsonValue* keys = camera->find("streams")->find("orientation")->find("keys");
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->elements.size(), 1u);
    // The key sits at 1, where recording began, although the composition has since moved on to
    // about 1.033333.
    EXPECT_EQ(keys->elements[0].find("time")->number, 1);
}

TEST_F(PhoneSession, TheCameraListNamesTheCompositionsCameras) {
    // The whole output is compared, so an extra camera or a stray error line fails it too.
    EXPECT_TRUE(
        eventually([&] { return phone("cameras").output == "{\"cameras\":[\"Camera 1\"]}\n"; }));
}

}  // namespace
