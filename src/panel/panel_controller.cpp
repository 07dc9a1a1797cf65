#include "panel/panel_controller.h"

#include "host/services.h"
#include "pairing/security_store.h"
#include "panel/panel_timer.h"
#include "panel/webui_bridge.h"
#include "platform/log.h"
#include "platform/utf.h"

namespace {

constexpr int kRefreshTimerId = 42001;
constexpr int kRefreshPeriodMs = 1500;

// The one live panel; completions and timers that arrive after it went away do nothing.
LMVPanelController* currentPanel = nullptr;

void refreshTimerProc() {
    if (currentPanel) currentPanel->refreshPairing();
}

}  // namespace

std::unique_ptr<LMVPanelController> LMVPanelController::create(AegpWindow container) {
    if (!container) return nullptr;
    std::unique_ptr<LMVPanelController> panel(new LMVPanelController(container));
    currentPanel = panel.get();
    panel->startWebUI();
    lmv_panel::startTimer(kRefreshTimerId, kRefreshPeriodMs, refreshTimerProc);
    return panel;
}

LMVPanelController::~LMVPanelController() {
    shutdown();
}

void LMVPanelController::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    lmv_panel::stopTimer(kRefreshTimerId);
    lmv_webui::Detach();
    if (currentPanel == this) currentPanel = nullptr;
}

void LMVPanelController::startWebUI() {
    webMode_ = true;
    std::u16string error;
    bool started = lmv_webui::Attach(
        host_,
        [](bool ok, const std::u16string& message) {
            if (!currentPanel) return;
            if (ok)
                lmv_webui::ResizeToParent();
            else
                currentPanel->enterNativeMode(message);
        },
        error);
    if (!started) enterNativeMode(error);
}

void LMVPanelController::refreshPairing() {
    if (webMode_) return;
    // No window shows the code here: the panel writes it as a line when it changes.
    std::string code = SecurityStore::instance().currentCode();
    std::string shown = "\xE2\x80\x94";  // an em dash while the server is stopped
    if (isServerRunning() && code.size() == 4)
        shown = {code[0], ' ', code[1], ' ', code[2], ' ', code[3]};
    if (shown == shownCode_) return;
    shownCode_ = shown;
    logPanelLine("[LMV Panel] code %s", shown.c_str());
}

void LMVPanelController::enterNativeMode(const std::u16string& message) {
    webMode_ = false;
    notice_ = message;
    std::string text = lmv_platform::utf16ToUtf8(message);
    logPanelLine("[LMV Panel] native mode: %s", text.c_str());
    setServerEnabled(true);
    refreshPairing();
}
