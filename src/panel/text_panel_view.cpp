// The panel where there are no windows (Linux, hostsim): the controls are remembered, and
// what a user would see change is written as one "[LMV Panel]" line, e.g.
// "[LMV Panel] code 4 2 0 7" or "[LMV Panel] status Paired: Anna". The refresh timer runs
// from the host's idle calls.
#include <map>

#include "panel/panel_controller.h"
#include "panel/panel_timer.h"
#include "panel/panel_view.h"
#include "platform/log.h"
#include "platform/utf.h"
#include "platform/window.h"

namespace lmv_panel {

namespace {

constexpr int kRefreshTimerId = 42001;
constexpr int kPanelWidth = 480;
constexpr int kPanelHeight = 640;

struct ControlState {
    std::u16string text;
    bool visible = true;
    bool enabled = true;
};

// The name a control's line carries; controls whose text is not worth a line have none.
// These lines are this panel's screen, so the pairing code is among them.
const char* lineName(Control control) {
    switch (control) {
        case Control::CodeText:
            return "code";
        case Control::StatusText:
            return "status";
        case Control::Title:
            return "header";
        case Control::Notice:
            return "notice";
        case Control::SplitButton:
            return "split";
        case Control::Forget:
            return "forget";
        default:
            return nullptr;
    }
}

class TextPanelView : public PanelView {
  public:
    explicit TextPanelView(LMVPanelController& controller) : controller_(controller) {
        controls_[Control::Title].text = kReadyPhones;
        controls_[Control::SplitButton].text = u"Set Up Split View";
        controls_[Control::Forget].text = kForgetLabel;
        controls_[Control::Notice].visible = false;
        controls_[Control::WebHost].visible = false;
        controls_[Control::EmptyState].visible = false;
    }

    void setText(Control control, const std::u16string& text) override {
        ControlState& c = controls_[control];
        if (c.text == text) return;
        c.text = text;
        if (const char* name = lineName(control))
            logPanelLine("[LMV Panel] %s %s", name, lmv_platform::utf16ToUtf8(text).c_str());
    }
    std::u16string text(Control control) const override {
        auto found = controls_.find(control);
        return found == controls_.end() ? std::u16string() : found->second.text;
    }
    void show(Control control, bool visible) override {
        ControlState& c = controls_[control];
        if (control == Control::WebHost && c.visible != visible)
            logPanelLine("[LMV Panel] web tools %s", visible ? "shown" : "hidden");
        c.visible = visible;
    }
    void enable(Control control, bool enabled) override { controls_[control].enabled = enabled; }
    void setRowCount(int rows) override {
        // One line per phone when the list changes.
        std::u16string rows16;
        for (int i = 0; i < rows; ++i)
            rows16 += (i ? u" | " : u"") + rowText(controller_.phones()[static_cast<size_t>(i)]);
        if (rows16 == shownRows_ && rows == shownRowCount_) return;
        shownRows_ = rows16;
        shownRowCount_ = rows;
        logPanelLine("[LMV Panel] phones %d%s%s", rows, rows ? ": " : "",
                     lmv_platform::utf16ToUtf8(rows16).c_str());
    }
    void repaintSplitButton() override {}
    void layout() override {}
    AegpWindow webHost() const override { return &webHost_; }
    void startRefreshTimer(int periodMs) override {
        startTimer(kRefreshTimerId, periodMs, refreshCurrentPanel);
    }
    void stopRefreshTimer() override { stopTimer(kRefreshTimerId); }
    void openPage(const std::u16string& url) override {
        logPanelLine("[LMV Panel] open %s", lmv_platform::utf16ToUtf8(url).c_str());
    }
    void destroy() override { controls_.clear(); }

  private:
    LMVPanelController& controller_;
    std::map<Control, ControlState> controls_;
    // The web view's place: the panel's usual size, below the header and above the split
    // button, as the Windows layout gives it.
    mutable lmv_platform::HeadlessWindow webHost_{kPanelWidth, kPanelHeight - 56};
    std::u16string shownRows_;
    int shownRowCount_ = -1;
};

}  // namespace

std::unique_ptr<PanelView> makePanelView(AegpWindow host, LMVPanelController& controller) {
    if (!host) return nullptr;
    return std::make_unique<TextPanelView>(controller);
}

}  // namespace lmv_panel
