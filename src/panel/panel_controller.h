// The plug-in's panel inside the host's panel window. Main thread only.
//
// It first tries the web tools; when they cannot start it works in its native mode and
// switches the phone server on, so that phones can pair even without the web tools.
#pragma once

#include <memory>
#include <string>

#include "host/aegp.h"

class LMVPanelController {
  public:
    // A controller for the host's container window; null when there is no window.
    static std::unique_ptr<LMVPanelController> create(AegpWindow container);
    ~LMVPanelController();
    // Takes the panel down (web tools first) before the plug-in unloads.
    void shutdown();

    // The pairing area's texts, written again when they changed (every 1.5 s).
    void refreshPairing();

    bool webMode() const { return webMode_; }
    const std::u16string& notice() const { return notice_; }

  private:
    explicit LMVPanelController(AegpWindow host) : host_(host) {}
    void startWebUI();
    void enterNativeMode(const std::u16string& message);

    AegpWindow host_ = nullptr;
    bool webMode_ = false;
    bool shutDown_ = false;
    std::u16string notice_;
    std::string shownCode_;
};
