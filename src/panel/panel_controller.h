// The plug-in's panel inside the host's panel window. Main thread only (window and timer
// procedures, web tools callbacks).
//
// It first tries the web tools; when they cannot start it works in its native mode (the
// phone list, the pairing area, the split button) and switches the phone server on, so that
// phones can pair even without the web tools. What it shows is decided here and in
// panel_model; the view draws it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/aegp.h"
#include "host/plugin_state.h"
#include "panel/panel_model.h"
#include "panel/panel_view.h"
#include "phone_link/mjpeg_server.h"

class LMVPanelController : public PluginPanel {
  public:
    // A controller for the host's container window; null when that window is not usable.
    static std::unique_ptr<LMVPanelController> create(AegpWindow container);
    ~LMVPanelController() override;
    // Takes the panel down (web tools first) before the plug-in unloads.
    void shutdown() override;

    // The phones and everything that depends on them (every 1.5 s, and on mode changes).
    void refreshPhones() override;
    // The pairing area (native mode).
    void refreshPairing();
    // A control's command (its id), as a click on it gives.
    void onCommand(int id);
    // A click on the phone list: `row` (-1 for none) at `x` pixels from the list's left.
    void onListClick(int row, int x);
    void toggleAllowed(int fd);

    // For the view.
    bool webMode() const { return webMode_; }
    bool noticeIsRuntimeLink() const { return noticeIsRuntimeLink_; }
    bool noticeShown() const { return !notice_.empty(); }
    const std::vector<ClientInfo>& phones() const { return phones_; }
    int phoneCount() const { return phoneCount_; }

  private:
    LMVPanelController() = default;
    void startWebUI();
    void setWebMode(bool web);
    void fallBackToNative(const std::u16string& message, bool runtimeLink);
    void updateSplitButtonLabel();
    bool setIfChanged(lmv_panel::Control control, std::u16string& shown,
                      const std::u16string& text);
    void onNewCode();
    void onForgetPhones();

    std::unique_ptr<lmv_panel::PanelView> view_;
    bool webMode_ = false;
    bool noticeIsRuntimeLink_ = false;
    std::u16string notice_;
    std::u16string shownCode_, shownStatus_;
    lmv_panel::ForgetConfirm forget_;
    std::vector<ClientInfo> phones_;
    int phoneCount_ = 0;
    bool shutDown_ = false;
};
