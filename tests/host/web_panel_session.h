// The plug-in over hostsim in process with its panel shown and the scriptable loader as the
// web view's runtime, in a resources folder of the test's own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_session.h"
#include "host/plugin_state.h"
#include "host/services.h"
#include "panel/panel_controller.h"
#include "platform/log.h"
#include "plugin/entry_point.h"
#include "tests/support/temp_folder.h"
#include "tests/web_tools/loader_controls.h"
#include "web_tools/web_tools.h"

namespace lmv_test {

class WebPanelSession : public PluginSession {
  public:
    // The plug-in over hostsim with its panel shown, the runtime following `script`.
    void SetUp() override {}
    void start(const char* script, const std::string& hostScript = "function lmvStr(v) {}") {
        controls =
            lmv_test::installResources(folder.path(), LMV_SCRIPTABLE_LOADER, true, hostScript);
        // The plug-in keeps the first loader it loads for the life of the process (the
        // runtime may still call into it), so a later test in the same process must script
        // that one: opened by the same path, it is the same module, even once its folder has
        // gone with the first test.
        static const std::filesystem::path pluginsLoader = folder.path() / "WebView2Loader.dll";
        if (pluginsLoader != folder.path() / "WebView2Loader.dll")
            controls = std::make_unique<lmv_test::LoaderControls>(pluginsLoader);
        ASSERT_TRUE(controls && controls->script);
        controls->script(script);
        hostsim::buildDemoProject(hostsim::host().project);
        ASSERT_EQ(enterPlugin(hostsim::host().basicSuite(), 1, 9, 7, &hostsim::host().globalRefcon),
                  kAegpNoError);
        hostsim::host().showPanel(true);
        started = true;
    }
    void TearDown() override {
        if (started) PluginSession::TearDown();
        lmv_web_tools::setResourcesFolderForTesting("");
        if (controls) {
            EXPECT_EQ(controls->held(), 0) << "every reference given back";
        }
    }
    LMVPanelController& panel() { return static_cast<LMVPanelController&>(*pluginState().panel); }

    // The page's message as the runtime delivers it.
    void message(const std::string& json) { controls->message(json.c_str()); }
    // What the plug-in posted to the page so far, in order.
    std::vector<std::string> replies() const {
        std::vector<std::string> posted;
        const std::string marker = "webview PostWebMessageAsJson ";
        std::string calls = controls->calls();
        for (size_t at = 0; (at = calls.find(marker, at)) != std::string::npos;) {
            size_t end = calls.find('\n', at);
            posted.push_back(calls.substr(at + marker.size(), end - at - marker.size()));
            at = end;
        }
        return posted;
    }

    lmv_test::TempFolder folder;
    lmv_test::TempFolder localData;
    lmv_test::ScopedEnvironment localAppData{"LOCALAPPDATA", localData.path()};
    std::unique_ptr<lmv_test::LoaderControls> controls;
    lmv_platform::LogCapture log;
    bool started = false;
};

}  // namespace lmv_test
