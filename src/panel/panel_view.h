// The panel's window system, as the controller sees it: named controls it can set texts on,
// show, enable and lay out. The Windows build implements it with real child windows; the
// build without windows writes the texts a user would see as "[LMV Panel]" lines.
#pragma once

#include <memory>
#include <string>

#include "host/aegp.h"

class LMVPanelController;

// Refreshes the live panel, if there is one (the refresh timer's work).
void refreshCurrentPanel();

namespace lmv_panel {

enum class Control {
    Title,
    PhoneList,
    EmptyState,
    PairingLabel,
    CodeText,
    NewCode,
    StatusText,
    Forget,
    SplitButton,
    WebHost,
    Notice,
};

class PanelView {
  public:
    virtual ~PanelView() = default;
    virtual void setText(Control control, const std::u16string& text) = 0;
    virtual std::u16string text(Control control) const = 0;
    virtual void show(Control control, bool visible) = 0;
    virtual void enable(Control control, bool enabled) = 0;
    // The phone list now has this many rows; they are asked for again.
    virtual void setRowCount(int rows) = 0;
    virtual void repaintSplitButton() = 0;
    // Lays the controls out for the host window's current size.
    virtual void layout() = 0;
    // The window the web tools live in.
    virtual AegpWindow webHost() const = 0;
    virtual void startRefreshTimer(int periodMs) = 0;
    virtual void stopRefreshTimer() = 0;
    // Opens a web page in the user's browser.
    virtual void openPage(const std::u16string& url) = 0;
    // Takes every control down and gives the host window back as it was.
    virtual void destroy() = 0;
};

// The view for the host's panel window; null when the window cannot be used. Its refresh
// timer calls refreshCurrentPanel.
std::unique_ptr<PanelView> makePanelView(AegpWindow host, LMVPanelController& controller);

}  // namespace lmv_panel
