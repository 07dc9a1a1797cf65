// The plug-in's host module driven in this process by hostsim's suites, hook by hook, as the
// host calls it. Each test ends with the plug-in's death hook and a fresh hostsim host, so
// tests may share a process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/plugin_state.h"
#include "host/services.h"
#include "hostsim/host.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "plugin/entry_point.h"
#include "plugin/idle_hook.h"
#include "support/eventually.h"
#include "support/http_client.h"

namespace {

using hostsim::host;

// Calls the plug-in's hooks directly, with hostsim supplying the suites, and checks the results
// through host(), pluginState() and the running server. SetUp builds the demo project before it
// enters the plug-in, and TearDown runs the death hook before it replaces the host, so the plug-in
// gives back what it holds to the host that lent it. That state is process-wide, so a test without
// the fixture has to take the same steps itself. Services start either through showPanel, which
// also updates the menus, or by a direct call to startServers.
class HostModuleTest : public testing::Test {
  protected:
    void SetUp() override {
        hostsim::buildDemoProject(host().project);
        ASSERT_EQ(enterPlugin(host().basicSuite(), 1, 9, 7, &host().globalRefcon), kAegpNoError);
    }
    void TearDown() override {
        DeathHook(nullptr, nullptr);
        hostsim::resetHostForTesting();
    }

    // The host shows or hides the panel, then updates its menus, as after a user's click.
    void showPanel(bool show) {
        host().showPanel(show);
        host().updateMenus();
    }
};

TEST_F(HostModuleTest, OtherCommandsPassThroughTheCommandHookUntouched) {
    AegpBool handled = 2;  // neither true nor false: must come back as it went in
    // One above the plug-in's own id stands for some other command. A preset of 0 would hide a
    // stray write of 0, and 1 a stray write of 1; 2 shows both.
    EXPECT_EQ(CommandHook(nullptr, nullptr, pluginState().command + 1, kBeforeHost, 0, &handled),
              kAegpNoError);
    EXPECT_EQ(handled, 2);
    EXPECT_FALSE(host().panelShown);

    EXPECT_EQ(CommandHook(nullptr, nullptr, pluginState().command, kBeforeHost, 0, &handled),
              kAegpNoError);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(host().panelShown) << "the plug-in's own command toggles its panel";
}

// A plain TEST, because the fixture's SetUp would enter the plug-in before the body could take the
// suite away. The body therefore builds, enters, kills and resets by itself.
TEST(HostModule, WithoutThePanelSuiteTheCommandIsHandledAndDoesNothingElse) {
    hostsim::buildDemoProject(host().project);
    // Set before entry, which must still succeed and leave the suite pointer null.
    host().faults[kPanelSuite] = 1;
    ASSERT_EQ(enterPlugin(host().basicSuite(), 1, 9, 7, &host().globalRefcon), kAegpNoError);
    EXPECT_EQ(pluginState().panelSuite, nullptr);
    EXPECT_EQ(host().createPanelHook, nullptr) << "no panel is registered";
    AegpBool handled = 0;
    EXPECT_EQ(CommandHook(nullptr, nullptr, pluginState().command, kBeforeHost, 0, &handled),
              kAegpNoError);
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(host().panelShown);
    // The menu update enables the command and stops there.
    EXPECT_EQ(UpdateMenuHook(nullptr, nullptr, 0), kAegpNoError);
    EXPECT_TRUE(host().menu.at(0).enabled);
    EXPECT_FALSE(host().menu.at(0).checked);
    // The check on held suites has to sit between these two calls: before the death hook the
    // plug-in may still hold some, and after the reset a fresh host would hold none whatever the
    // plug-in did.
    DeathHook(nullptr, nullptr);
    EXPECT_TRUE(host().suitesHeld.empty());
    hostsim::resetHostForTesting();
}

// Services run only while the switch is on and the panel is shown. The steps take one condition
// away at a time and then give it back, so neither can stand in for the other.
TEST_F(HostModuleTest, TheServerSwitchAndThePanelDecideWhenServicesRun) {
    setServerEnabled(true);  // panel not shown yet: nothing starts
    EXPECT_FALSE(isServerRunning());
    EXPECT_EQ(pluginState().receiver, nullptr);

    showPanel(true);
    EXPECT_TRUE(isServerRunning());
    EXPECT_NE(pluginState().receiver, nullptr);
    EXPECT_TRUE(pluginState().panelShown);

    // Switching off acts inside the call: both services are gone with no menu update in between.
    setServerEnabled(false);
    EXPECT_EQ(getServer(), nullptr);
    EXPECT_EQ(pluginState().receiver, nullptr);
    EXPECT_TRUE(pluginState().panelShown) << "the switch does not touch the panel state";
    setServerEnabled(true);
    EXPECT_TRUE(isServerRunning()) << "switched on while shown: both start at once";

    showPanel(false);  // the tab closed: the next menu update stops both
    EXPECT_FALSE(isServerRunning());
    EXPECT_FALSE(pluginState().panelShown);
    setServerEnabled(false);
    EXPECT_FALSE(pluginState().panelShown);
    setServerEnabled(true);
    EXPECT_FALSE(isServerRunning()) << "hidden: the switch alone starts nothing";

    showPanel(true);
    EXPECT_TRUE(isServerRunning()) << "reopened with the switch on";
    EXPECT_TRUE(host().menu.at(0).checked);
}

TEST_F(HostModuleTest, AFailingPanelQuerySkipsTrackingAndTheCheckMark) {
    showPanel(true);
    ASSERT_TRUE(isServerRunning());
    // The panel is hidden without a menu update, so the plug-in still believes it is shown. The
    // failing query then keeps it from learning otherwise.
    host().panelShown = false;
    // This fault is spent by the first update: the second one below queries successfully without
    // its being cleared.
    host().faults["AEGP_IsShown"] = 1;
    EXPECT_EQ(UpdateMenuHook(nullptr, nullptr, 0), kAegpNoError);
    EXPECT_TRUE(isServerRunning()) << "nothing changes on a failed query";
    EXPECT_TRUE(host().menu.at(0).checked);
    // The hook returns this error, yet panel tracking does not depend on enabling and so stops the
    // services. The check mark keeps its old value although the panel is now hidden.
    host().faults["AEGP_EnableCommand"] = 1;
    EXPECT_EQ(UpdateMenuHook(nullptr, nullptr, 0), hostsim::kErrInjected);
    EXPECT_FALSE(isServerRunning()) << "tracking still runs when only enabling failed";
    EXPECT_TRUE(host().menu.at(0).checked) << "no check mark without the command enabled";
}

TEST_F(HostModuleTest, StartingTwiceStartsNothingTheSecondTime) {
    startServers();
    MJPEGServer* server = getServer();
    // The addresses are kept so that a second start which built new objects would show.
    MotionReceiver* receiver = pluginState().receiver.get();
    ASSERT_NE(server, nullptr);
    startServers();
    EXPECT_EQ(getServer(), server);
    EXPECT_EQ(pluginState().receiver.get(), receiver);
}

TEST_F(HostModuleTest, TheFirstPassIsNotThrottledAndLaterOnesWait16Ms) {
    startServers();
    ASSERT_TRUE(isServerRunning());
    // Each pass publishes the composition's time; a phone's GET /timeline shows which pass
    // ran last.
    hostsim::Composition& comp = *host().project.itemByName("Main Comp")->comp;
    auto published = [] {
        std::string answer = lmv_test::exchange(
            kPhoneServerPort, "GET /timeline HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        size_t at = answer.find("\"currentTime\":");
        // 14 is the length of the searched key with its quotes and colon, so atof starts at the
        // number and stops at the first character after it. A missing field gives -1, which no
        // time set below equals.
        return at == std::string::npos ? -1.0 : std::atof(answer.c_str() + at + 14);
    };
    lmv_platform::overrideClockForTesting(1e9, 1000);
    lmv_test::exchange(kPhoneServerPort, "GET /info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    comp.time = 1;
    IdleHook(nullptr, nullptr, nullptr);
    EXPECT_EQ(published(), 1) << "the very first pass runs at once";
    comp.time = 2;
    lmv_platform::advanceClockForTesting(0.015);
    IdleHook(nullptr, nullptr, nullptr);
    EXPECT_EQ(published(), 1) << "15 ms later: throttled";
    // 15 + 2 = 17 ms since the pass that ran. The throttled call must not restart the wait, or
    // only 2 ms would count here.
    lmv_platform::advanceClockForTesting(0.002);
    IdleHook(nullptr, nullptr, nullptr);
    EXPECT_EQ(published(), 2) << "17 ms after the last pass";
    // Put back before TearDown, so shutdown and later tests in this process run on real time.
    lmv_platform::restoreRealClock();
}

TEST_F(HostModuleTest, TheIdleLineIsWrittenOnTicks1And31And61) {
    lmv_platform::LogCapture log;
    int32_t maxSleep = 6;
    // The line comes every 30 ticks from tick 1: 1, 31, 61. Ending at 61 just takes in the third.
    for (int i = 0; i < 61; ++i) IdleHook(nullptr, nullptr, &maxSleep);
    EXPECT_EQ(maxSleep, 0) << "call again as soon as possible";
    std::vector<std::string> idle;
    for (const std::string& line : log.lines())
        if (line.starts_with("[LMV Idle]")) idle.push_back(line);
    // The whole list is compared, so a line on some other tick fails too.
    EXPECT_EQ(idle, (std::vector<std::string>{"[LMV Idle] tick=1 running=0 clients=0",
                                              "[LMV Idle] tick=31 running=0 clients=0",
                                              "[LMV Idle] tick=61 running=0 clients=0"}));
}

TEST_F(HostModuleTest, TheDeathHookLeavesNoSuiteOrHandleBehind) {
    showPanel(true);
    ASSERT_TRUE(isServerRunning());
    for (int i = 0; i < 40; ++i) IdleHook(nullptr, nullptr, nullptr);
    // TearDown calls the hook once more, so it must also cope with having nothing left to release.
    EXPECT_EQ(DeathHook(nullptr, nullptr), kAegpNoError);
    EXPECT_EQ(getServer(), nullptr);
    EXPECT_EQ(pluginState().receiver, nullptr);
    EXPECT_EQ(pluginState().panel, nullptr);
    EXPECT_TRUE(host().suitesHeld.empty());
    EXPECT_EQ(host().liveMemory(), 0);
    EXPECT_EQ(host().liveStreams(), 0);
}

TEST_F(HostModuleTest, TheCreatePanelHookFillsTheFunctionTable) {
    showPanel(true);
    AegpPanelFunctions& f = host().panelFunctions;
    ASSERT_NE(f.GetSnapSizes, nullptr);
    AegpIntPoint sizes[5] = {};
    int32_t count = 0;
    EXPECT_EQ(f.GetSnapSizes(host().panelRefcon, sizes, &count), kAegpNoError);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(sizes[0].x, 320);
    EXPECT_EQ(sizes[0].y, 240);
    EXPECT_EQ(sizes[1].x, 480);
    EXPECT_EQ(sizes[1].y, 360);
    // Preset to 9 so that the 0 has to be written by the call, which must also manage with a null
    // menu.
    count = 9;
    EXPECT_EQ(f.PopulateFlyout(host().panelRefcon, nullptr, &count), kAegpNoError);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(f.DoFlyoutCommand(host().panelRefcon, 5), kAegpNoError);
    EXPECT_EQ(host().panelTitle, "Lumivane");
}

}  // namespace
