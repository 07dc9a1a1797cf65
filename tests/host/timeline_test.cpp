// Phones' timeline actions carried out in the host through its scripting, and the timeline
// state phones read back, with the plug-in in hostsim.
#include <gtest/gtest.h>

#include <cmath>

#include "host/composition_settings.h"
#include "host/plugin_session.h"
#include "platform/log.h"

namespace {

using hostsim::host;
using lmv_test::PluginSession;

class TimelineTest : public PluginSession {
  protected:
    double compTime() { return host().project.itemByName("Main Comp")->comp->time; }
    void act(const std::string& body) {
        request("POST", "/timeline", body);
        pass();
    }
};

constexpr double kFrame = 1.0 / 30;

TEST_F(TimelineTest, ActionsMoveTheCompositionTimeAsThePhoneAsked) {
    struct Case {
        double startAt;
        const char* body;
        double expected;
    };
    const Case cases[] = {
        {0, R"({"action":"seek","time":2.5})", 2.5},
        {1, R"({"action":"stepForward"})", 1 + kFrame},
        {10 - kFrame, R"({"action":"stepForward"})", 10 - kFrame},  // the last frame stays
        {1, R"({"action":"stepBack"})", 1 - kFrame},
        {0, R"({"action":"stepBack"})", 0},  // the first frame stays
        {4, R"({"action":"goToStart"})", 0},
        {4, R"({"action":"goToEnd"})", 10 - kFrame},
        {1, R"({"action":"seek","time":11})", 1},  // past the end: refused
    };
    // With several items selected in the Project panel, scripts see no active item; the
    // suites still name the composition, and the action is carried out all the same.
    for (bool severalSelected : {false, true}) {
        auto& project = host().project;
        if (severalSelected)
            project.selected = {project.itemByName("Main Comp"), project.itemByName("clip.mov")};
        for (const Case& c : cases) {
            SCOPED_TRACE(severalSelected ? "several items selected" : "one item active");
            project.itemByName("Main Comp")->comp->time = c.startAt;
            act(c.body);
            EXPECT_NEAR(compTime(), c.expected, 1e-9) << c.body << " from " << c.startAt;
            std::string state = request("GET", "/timeline");
            char expected[64];
            std::snprintf(expected, sizeof expected, "\"currentTime\":%.6f", c.expected);
            EXPECT_NE(state.find(expected), std::string::npos) << c.body << ": " << state;
        }
    }
}

TEST_F(TimelineTest, TheSeekScriptCarriesTheTimeWithSixDecimals) {
    // A failing script shows its text in the error line the runner logs.
    host().project.itemByName("Main Comp")->comp->duration = 2;
    lmv_platform::LogCapture log;
    act(R"({"action":"seek","time":2.5})");
    EXPECT_NE(lmv_test::logText(log).find("[LMV] Script error: RangeError"), std::string::npos)
        << lmv_test::logText(log);
    host().project.itemByName("Main Comp")->comp->duration = 10;
    act(R"({"action":"seek","time":0.1234567})");
    EXPECT_NEAR(compTime(), 0.123457, 1e-12) << "the script wrote %.6f";
}

TEST_F(TimelineTest, PlayAndPauseAskForAStateAndTheToggleIsPressedOnlyToReachIt) {
    auto& viewer = host().project.itemByName("Main Comp")->comp->viewer;
    struct {
        const char* action;
        bool playing;
    } steps[] = {
        {"pause", false},                  // already paused: nothing pressed
        {"play", true},   {"play", true},  // already playing
        {"pause", false}, {"pause", false}, {"play", true}, {"pause", false},
    };
    for (const auto& step : steps) {
        act(std::string(R"({"action":")") + step.action + "\"}");
        EXPECT_EQ(viewer.playing, step.playing) << step.action;
    }
}

TEST_F(TimelineTest, AViewerStateThatCannotBeReadPressesNothing) {
    auto& viewer = host().project.itemByName("Main Comp")->comp->viewer;
    lmv_platform::LogCapture log;
    host().faults["AEGP_GetItemViewPlaybackTime"] = 1;
    act(R"({"action":"play"})");
    EXPECT_FALSE(viewer.playing);
    EXPECT_TRUE(log.contains("[LMV] Play skipped: the viewer's state could not be read"));
}

TEST_F(TimelineTest, AFailingToggleCommandFallsBackToTheScriptOnce) {
    lmv_platform::LogCapture log;
    host().faults["AEGP_DoCommand"] = 1;
    act(R"({"action":"play"})");
    EXPECT_TRUE(host().project.itemByName("Main Comp")->comp->viewer.playing)
        << "the script's app.executeCommand(2285) toggled it";
    EXPECT_NE(lmv_test::logText(log).find(
                  "[LMV] TogglePlayback via AEGP_DoCommand(2285)\n[LMV] "
                  "AEGP_DoCommand(2285) failed err=17, trying ExtendScript fallback"),
              std::string::npos)
        << lmv_test::logText(log);
}

TEST_F(TimelineTest, WhileTheViewerPreviewsThePhoneSeesItsTimeAndPlaying) {
    auto& comp = *host().project.itemByName("Main Comp")->comp;
    act(R"({"action":"play"})");
    comp.viewer.time = 3.2;  // where the preview has got to
    pass();
    std::string state = request("GET", "/timeline");
    EXPECT_NE(state.find("\"currentTime\":3.200000,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"playing\":true"), std::string::npos) << state;
    EXPECT_NE(state.find("\"duration\":10.000000,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"fps\":30.00,"), std::string::npos) << state;
}

// The rate and the length are read again every kSettingsStandTicks idle calls, not on every
// pass: a change reaches phones within that many.
TEST_F(TimelineTest, ACompositionsNewRateAndLengthReachPhonesWithinTheSettingsInterval) {
    auto& comp = *host().project.itemByName("Main Comp")->comp;
    request("GET", "/info");  // a phone is there: the passes publish
    pass();
    comp.fps = 25;
    comp.duration = 12;
    for (int i = 0; i < kSettingsStandTicks; ++i) pass();
    std::string state = request("GET", "/timeline");
    EXPECT_NE(state.find("\"fps\":25.00,"), std::string::npos) << state;
    EXPECT_NE(state.find("\"duration\":12.000000,"), std::string::npos) << state;
}

TEST_F(TimelineTest, WithFootageActiveActionsWaitAndTheLastStateStays) {
    host().project.itemByName("Main Comp")->comp->time = 1;
    pass();
    std::string before = request("GET", "/timeline");
    host().project.active = host().project.itemByName("clip.mov");
    request("POST", "/timeline", R"({"action":"goToEnd"})");
    for (int i = 0; i < 3; ++i) pass();
    EXPECT_EQ(request("GET", "/timeline"), before) << "nothing was published meanwhile";
    EXPECT_EQ(host().project.itemByName("Main Comp")->comp->time, 1);

    host().project.active = host().project.itemByName("Main Comp");
    pass();
    EXPECT_NEAR(compTime(), 10 - kFrame, 1e-9) << "the waiting action ran once";
    host().project.itemByName("Main Comp")->comp->time = 2;
    pass();
    EXPECT_EQ(compTime(), 2) << "and only once";
}

}  // namespace
