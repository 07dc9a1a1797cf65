// The panel's web mode inside hostsim in process, with the scriptable loader as the runtime:
// web mode while the web tools start and once they run (the server left to the page), and
// native mode with the right notice when they cannot start, at once or later.
#include <gtest/gtest.h>

#include "host/plugin_session.h"
#include "host/plugin_state.h"
#include "host/web_panel_session.h"
#include "panel/panel_controller.h"
#include "platform/log.h"
#include "plugin/entry_point.h"
#include "web_tools/web_tools.h"

namespace {

using hostsim::host;
using lmv_test::logText;
using WebPanelTest = lmv_test::WebPanelSession;

TEST_F(WebPanelTest, AStartingAndARunningWebViewKeepThePanelInWebMode) {
    start("");
    EXPECT_TRUE(panel().webMode());
    EXPECT_TRUE(log.contains("[LMV Panel] web tools shown")) << logText(log);
    EXPECT_TRUE(log.contains("[LMV Panel] header No phone connected  \u00B7  Get the app"))
        << logText(log);
    controls->deliver(-1);
    EXPECT_TRUE(panel().webMode());
    EXPECT_FALSE(panel().noticeShown());
    EXPECT_FALSE(isServerRunning()) << "in web mode the page switches the server";
    std::string calls = controls->calls();
    EXPECT_NE(calls.find("controller put_Bounds 0,0,480,584"), std::string::npos) << calls;
    EXPECT_NE(calls.find("webview Navigate https://lumivane-tools.example/index.html"),
              std::string::npos);

    // The plug-in unloads: the web view goes with the panel.
    PluginSession::TearDown();
    started = false;
    EXPECT_NE(std::string(controls->calls()).find("controller Close"), std::string::npos);
}

TEST_F(WebPanelTest, AFailureBeforeTheRuntimeRunsGivesTheRuntimeLink) {
    start("version=fail");
    EXPECT_FALSE(panel().webMode());
    EXPECT_TRUE(panel().noticeShown());
    EXPECT_TRUE(panel().noticeIsRuntimeLink());
    EXPECT_TRUE(isServerRunning());
    EXPECT_TRUE(
        log.contains("[LMV Panel] notice Camera Moves, Path and Stabilizer need the "
                     "Microsoft Edge WebView2 Runtime."))
        << logText(log);
    EXPECT_TRUE(log.contains("[LMV Panel] web tools hidden"));
}

TEST_F(WebPanelTest, ALaterFailureGoesNativeWithAPlainNotice) {
    start("controller=0x80070490");
    EXPECT_TRUE(panel().webMode());
    EXPECT_FALSE(isServerRunning());
    controls->deliver(-1);
    EXPECT_FALSE(panel().webMode());
    EXPECT_FALSE(panel().noticeIsRuntimeLink()) << "a late failure's notice is no link";
    EXPECT_TRUE(isServerRunning());
    EXPECT_TRUE(
        log.contains("[LMV Panel] notice The camera tools couldn't start (WebView2 error "
                     "0x80070490). Restart After Effects to try again."))
        << logText(log);
    EXPECT_TRUE(log.contains("[LMV UI] web panel unavailable: The camera tools couldn't start"));
}

}  // namespace
