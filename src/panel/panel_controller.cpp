#include "panel/panel_controller.h"

#include "host/services.h"
#include "panel/webui_bridge.h"
#include "platform/log.h"
#include "platform/utf.h"

namespace {

// The one live panel; completions that arrive after it went away do nothing.
LMVPanelController* currentPanel = nullptr;

}  // namespace

std::unique_ptr<LMVPanelController> LMVPanelController::create(AegpWindow container) {
    if (!container) return nullptr;
    std::unique_ptr<LMVPanelController> panel(new LMVPanelController(container));
    currentPanel = panel.get();
    panel->startWebUI();
    return panel;
}

LMVPanelController::~LMVPanelController() {
    shutdown();
}

void LMVPanelController::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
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
            if (ok) lmv_webui::ResizeToParent();
            else currentPanel->enterNativeMode(message);
        },
        error);
    if (!started) enterNativeMode(error);
}

void LMVPanelController::enterNativeMode(const std::u16string& message) {
    webMode_ = false;
    notice_ = message;
    std::string text = lmv_platform::utf16ToUtf8(message);
    logPanelLine("[LMV Panel] native mode: %s", text.c_str());
    setServerEnabled(true);
}
