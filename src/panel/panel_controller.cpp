/*
 * Drives the panel: it copies server and pairing state into the view's controls and turns clicks
 * into actions on them. The panel starts in web mode and drops to native controls if the web tools
 * fail, then or later. refreshPhones is the common update path, run at creation, through
 * refreshCurrentPanel and after a change to a phone; in native mode it goes on to refreshPairing,
 * in web mode it stops at the title and split button. Clicks are judged against phones_, the list
 * taken at the last refresh.
 */
#include "panel/panel_controller.h"

#include "host/plugin_state.h"
#include "host/services.h"
#include "host/split_view.h"
#include "pairing/security_store.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/utf.h"
#include "web_tools/web_tools.h"

using lmv_panel::Control;

namespace {

constexpr int kRefreshPeriodMs = 1500;

// The one live panel: the refresh timer and the web tools' completion reach it only through
// this, and do nothing once it is gone.
LMVPanelController* currentPanel = nullptr;

// Each store call locks on its own, so the facts may mix two moments; the next refresh evens that
// out. Without a server they read as not running with no clients.
lmv_panel::PairingFacts pairingFacts() {
    lmv_panel::PairingFacts facts;
    MJPEGServer* server = getServer();
    facts.running = server && server->isRunning();
    SecurityStore& store = SecurityStore::instance();
    facts.code = store.currentCode();
    facts.pairedNames = store.pairedDeviceNames();
    facts.paused = store.isPaused();
    facts.phoneWaiting = store.isPhoneWaiting();
    facts.streamClients = server ? server->clientCount() : 0;
    return facts;
}

}  // namespace

void refreshCurrentPanel() {
    if (currentPanel) currentPanel->refreshPhones();
}

std::unique_ptr<LMVPanelController> LMVPanelController::create(AegpWindow container) {
    if (!container) return nullptr;
    std::unique_ptr<LMVPanelController> panel(new LMVPanelController);
    panel->view_ = lmv_panel::makePanelView(container, *panel);
    if (!panel->view_) return nullptr;
    // Set before startWebUI, because the web tools' completion does nothing while there is no
    // current panel.
    currentPanel = panel.get();
    panel->startWebUI();
    panel->refreshPhones();
    panel->view_->startRefreshTimer(kRefreshPeriodMs);
    return panel;
}

LMVPanelController::~LMVPanelController() {
    shutdown();
}

void LMVPanelController::shutdown() {
    // The destructor calls this again after an explicit shutdown, so the second call must do
    // nothing.
    if (shutDown_) return;
    shutDown_ = true;
    // The web tools were attached to the view's web host, so they are detached before the view is
    // destroyed.
    lmv_web_tools::Detach();
    view_->stopRefreshTimer();
    view_->destroy();
    // A panel created later may already have taken this place, and it must stay reachable.
    if (currentPanel == this) currentPanel = nullptr;
}

void LMVPanelController::startWebUI() {
    std::u16string error;
    // Web mode comes first, so that the web host is shown before the tools attach and a failure
    // can switch back from it.
    setWebMode(true);
    bool started = lmv_web_tools::Attach(
        view_->webHost(),
        [](bool ok, const std::u16string& message) {
            if (!currentPanel) return;
            if (ok)
                lmv_web_tools::ResizeToParent();
            else
                currentPanel->fallBackToNative(message, false);
        },
        error);
    if (!started) {
        // A start that failed at once says why, as one that fails later does.
        logUiLine("[LMV UI] web panel unavailable: %s", lmv_platform::utf16ToUtf8(error).c_str());
        // The notice becomes a download link only when the error text contains "WebView2 Runtime",
        // so rewording that message would lose the link. Failures reported later through the
        // completion never set it.
        fallBackToNative(error, error.find(u"WebView2 Runtime") != std::u16string::npos);
    }
}

// No retry: the panel stays native until it is created again.
void LMVPanelController::fallBackToNative(const std::u16string& message, bool runtimeLink) {
    // Must come before the refresh below, since refreshPairing returns at once in web mode.
    setWebMode(false);
    noticeIsRuntimeLink_ = runtimeLink;
    notice_ = message;
    view_->setText(Control::Notice, message);
    view_->show(Control::Notice, !message.empty());
    view_->layout();
    setServerEnabled(true);
    // The switch just started the server: show its code without waiting for the timer.
    refreshPairing();
}

void LMVPanelController::setWebMode(bool web) {
    webMode_ = web;
    for (Control c : {Control::PhoneList, Control::EmptyState, Control::PairingLabel,
                      Control::CodeText, Control::NewCode, Control::StatusText, Control::Forget})
        view_->show(c, !web);
    view_->show(Control::WebHost, web);
    if (!web) view_->setText(Control::Title, lmv_panel::kReadyPhones);
    view_->layout();
    // The loop above showed both the phone list and the empty state; this refresh hides the one
    // that does not apply.
    if (!web) refreshPhones();
}

void LMVPanelController::refreshPhones() {
    MJPEGServer* server = getServer();
    phones_ = server ? server->snapshotClients() : std::vector<ClientInfo>{};
    if (webMode_) {
        std::u16string header = lmv_panel::headerText(phones_);
        // Written only when different, so a refresh without news leaves the title alone.
        if (view_->text(Control::Title) != header) view_->setText(Control::Title, header);
        phoneCount_ = static_cast<int>(phones_.size());
        updateSplitButtonLabel();
        return;
    }
    view_->show(Control::EmptyState, phones_.empty());
    view_->show(Control::PhoneList, !phones_.empty());
    view_->setRowCount(static_cast<int>(phones_.size()));
    // Set before the label update, which reads phoneCount_ rather than the list.
    phoneCount_ = static_cast<int>(phones_.size());
    updateSplitButtonLabel();
    refreshPairing();
}

// Does nothing in web mode, where the controls it fills are hidden.
void LMVPanelController::refreshPairing() {
    if (webMode_) return;
    lmv_panel::PairingFacts facts = pairingFacts();
    // A first click on Forget that was not confirmed in time lapses here, and the button gets its
    // normal label back.
    if (forget_.lapse(lmv_platform::monotonicMilliseconds()))
        view_->setText(Control::Forget, lmv_panel::kForgetLabel);
    // The code is a secret: it goes to the view alone, never to a log (the panel without
    // windows is the one view that writes its texts as lines, and that is its screen).
    setIfChanged(Control::CodeText, shownCode_, lmv_panel::codeText(facts));
    setIfChanged(Control::StatusText, shownStatus_, lmv_panel::statusText(facts));
    view_->enable(Control::NewCode, lmv_panel::newCodeEnabled(facts));
    view_->enable(Control::Forget, lmv_panel::forgetEnabled(facts));
}

// Compares with the text last written, not with the control. Code that sets such a control
// directly would leave `shown` stale, and a needed update could then be skipped.
bool LMVPanelController::setIfChanged(Control control, std::u16string& shown,
                                      const std::u16string& text) {
    if (text == shown) return false;
    shown = text;
    view_->setText(control, text);
    return true;
}

void LMVPanelController::updateSplitButtonLabel() {
    view_->setText(Control::SplitButton, lmv_panel::splitLabel(phoneCount_));
    view_->repaintSplitButton();
}

void LMVPanelController::onCommand(int id) {
    switch (id) {
        case lmv_panel::kAppStoreId:
        case lmv_panel::kGooglePlayId:
            view_->openPage(lmv_panel::kAppPageUrl);
            break;
        case lmv_panel::kSplitButtonId:
            logPanelLine("[LMV Panel] Split view button clicked (%d phones)",
                         static_cast<int>(phones_.size()));
            // The click is logged either way, but with no phones there is nothing to sync.
            if (!phones_.empty()) requestSplitViewSync();
            break;
        case lmv_panel::kNewCodeId:
            onNewCode();
            break;
        case lmv_panel::kForgetId:
            onForgetPhones();
            break;
        case lmv_panel::kTitleId:
            // The title works as a link only in web mode with no phones listed; otherwise a click
            // on it is ignored.
            if (webMode_ && phones_.empty()) view_->openPage(lmv_panel::kAppPageUrl);
            break;
        case lmv_panel::kNoticeId:
            if (noticeIsRuntimeLink_) view_->openPage(lmv_panel::kRuntimeDownloadUrl);
            break;
        default:
            break;
    }
}

// A row may be out of range if the list shrank since it was drawn. Only clicks left of the marker
// column's edge toggle a phone; others do nothing.
void LMVPanelController::onListClick(int row, int x) {
    if (row < 0 || row >= static_cast<int>(phones_.size())) return;
    if (x < lmv_panel::kMarkerColumnWidth) toggleAllowed(phones_[static_cast<size_t>(row)].fd);
}

// Looks the phone up by fd in a fresh snapshot, so it flips the server's present setting and not
// the one last drawn. The closing refresh then shows the result.
void LMVPanelController::toggleAllowed(int fd) {
    MJPEGServer* server = getServer();
    if (!server || fd <= 0) return;
    bool allowed = true;  // a phone no longer listed: asking changes nothing at the server
    for (const ClientInfo& c : server->snapshotClients())
        if (c.fd == fd) allowed = !c.allowed;
    server->setClientAllowed(fd, allowed);
    refreshPhones();
}

void LMVPanelController::onNewCode() {
    SecurityStore::instance().renewCode();
    // Without this the old code would stay on screen until the next timer refresh.
    refreshPairing();
}

// Needs two clicks: the first only changes the label to ask for confirmation, and a second one
// that forget_ accepts restores the label and forgets the phones. The final refresh shows the
// resulting pairing state at once.
void LMVPanelController::onForgetPhones() {
    if (!forget_.click(lmv_platform::monotonicMilliseconds())) {
        view_->setText(Control::Forget, lmv_panel::kConfirmLabel);
        return;
    }
    view_->setText(Control::Forget, lmv_panel::kForgetLabel);
    forgetPhones();
    refreshPairing();
}
