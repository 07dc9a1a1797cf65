// The panel: what it shows and decides (shared by both builds), and the controller inside
// hostsim in process, where its view writes "[LMV Panel]" lines.
#include <gtest/gtest.h>

#include <cstring>

#include "host/plugin_session.h"
#include "host/plugin_state.h"
#include "pairing/security_store.h"
#include "panel/panel_controller.h"
#include "panel/panel_model.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace {

using hostsim::host;
using lmv_panel::PairingFacts;
using lmv_test::logText;
using lmv_test::PluginSession;

// Checks the panel on two levels: model functions that turn facts about phones and pairing into
// texts, inks and enabled states, and the controller, which reacts to commands, list clicks and
// refreshes inside hostsim. Model tests need no host and build their input by hand, clients
// through phone(). Controller tests change the security store, the server or the composition, call
// the controller, then read that state or the captured log. A LogCapture has to exist before the
// call whose lines it should hold.
ClientInfo phone(int fd, const char* name, const char* ip, bool allowed) {
    ClientInfo c;
    c.fd = fd;
    std::strncpy(c.name, name, sizeof c.name - 1);
    std::strncpy(c.ip, ip, sizeof c.ip - 1);
    c.allowed = allowed;
    return c;
}

// The label falls back from name to address to a fixed word, which is "Phone" in the header and
// "Unknown phone" in a row. The header lists phones whether or not they are allowed; only the
// row's marker and ink tell them apart.
TEST(PanelModel, HeaderAndRowsNameEachPhone) {
    EXPECT_EQ(lmv_panel::headerText({}), u"No phone connected  \u00B7  Get the app");
    EXPECT_EQ(lmv_panel::headerText({phone(5, "Anna", "10.0.0.2", true),
                                     phone(6, "", "10.0.0.3", false), phone(7, "", "", false)}),
              u"\u25CF  Connected: Anna, 10.0.0.3, Phone");
    EXPECT_EQ(lmv_panel::rowText(phone(5, "Anna", "10.0.0.2", true)), u"\u25C9 Anna");
    EXPECT_EQ(lmv_panel::rowText(phone(6, "", "10.0.0.3", false)), u"\u25CB 10.0.0.3");
    EXPECT_EQ(lmv_panel::rowText(phone(7, "", "", false)), u"\u25CB Unknown phone");
    // The two UTF-8 bytes of the letter must become one UTF-16 unit; widening byte by byte would
    // give two characters.
    EXPECT_EQ(lmv_panel::rowText(phone(8, "Z\xC3\xBC", "", true)), u"\u25C9 Z\u00FC");
    EXPECT_EQ(lmv_panel::rowInk(phone(5, "A", "", true)), lmv_panel::kNormalInk);
    EXPECT_EQ(lmv_panel::rowInk(phone(5, "A", "", false)), lmv_panel::kDimInk);
}

TEST(PanelModel, TheCodeIsFourDigitsApartOrADashWhileStopped) {
    PairingFacts facts;
    // The code is text, not a number, so its leading zeros survive. It is already set while the
    // server is stopped, and the dash must still win.
    facts.code = "0042";
    EXPECT_EQ(lmv_panel::codeText(facts), u"\u2014");
    EXPECT_FALSE(lmv_panel::newCodeEnabled(facts));
    facts.running = true;
    EXPECT_EQ(lmv_panel::codeText(facts), u"0 0 4 2");
    EXPECT_TRUE(lmv_panel::newCodeEnabled(facts));
}

TEST(PanelModel, TheStatusLineTakesTheFirstRuleThatApplies) {
    struct Case {
        bool running, paused, waiting;
        int clients;
        std::vector<std::string> names;
        std::u16string status;
    };
    // The rules rank as stopped, paused, waiting, paired, then the plain hint. Upper rows also set
    // the facts of lower rules, so a changed order picks a wrong text. Waiting counts only with no
    // stream client: the third row has 0 and shows it, the fourth has 1 and goes on to the paired
    // names.
    const Case cases[] = {
        {false, true, true, 0, {"Anna"}, u"Start the server to pair a phone."},
        {true,
         true,
         true,
         0,
         {"Anna"},
         u"Pairing paused after too many wrong codes. Click New code."},
        {true, false, true, 0, {"Anna"}, u"A phone is waiting for this code."},
        {true, false, true, 1, {"Anna", "Ben"}, u"Paired: Anna, Ben"},
        {true, false, true, 1, {}, u"Type this code in the app once to pair a phone."},
        {true, false, false, 0, {}, u"Type this code in the app once to pair a phone."},
    };
    for (const Case& c : cases) {
        PairingFacts facts;
        facts.running = c.running;
        facts.paused = c.paused;
        facts.phoneWaiting = c.waiting;
        facts.streamClients = c.clients;
        facts.pairedNames = c.names;
        EXPECT_EQ(lmv_panel::statusText(facts), c.status);
        // Only the paired names decide this, so phones can be forgotten even in the first row,
        // where the server is stopped.
        EXPECT_EQ(lmv_panel::forgetEnabled(facts), !c.names.empty());
    }
}

// Label and ink change at different counts: one phone already gives normal ink, but the number
// appears only from two. Seven phones are capped at 4.
TEST(PanelModel, TheSplitButtonCountsViewsUpToFour) {
    EXPECT_EQ(lmv_panel::splitLabel(0), u"Set Up Split View");
    EXPECT_EQ(lmv_panel::splitLabel(1), u"Set Up Split View");
    EXPECT_EQ(lmv_panel::splitLabel(2), u"Set Up 2-View Split");
    EXPECT_EQ(lmv_panel::splitLabel(7), u"Set Up 4-View Split");
    EXPECT_EQ(lmv_panel::splitInk(0), lmv_panel::kDimInk);
    EXPECT_EQ(lmv_panel::splitInk(1), lmv_panel::kNormalInk);
}

// Times are in milliseconds. Armed at 1000, the button still waits at 5000, exactly 4000 later;
// armed at 10000, it lapses at 14001, which is 4001 later. Confirming also disarms, so the click
// at 10000 counts as a first one.
TEST(PanelModel, ForgetNeedsASecondClickBeforeItLapses) {
    lmv_panel::ForgetConfirm confirm;
    EXPECT_FALSE(confirm.click(1000)) << "the first click arms";
    EXPECT_FALSE(confirm.lapse(5000)) << "4000 ms later it still waits";
    EXPECT_TRUE(confirm.click(5000)) << "the second click confirms";
    EXPECT_FALSE(confirm.armed());
    EXPECT_FALSE(confirm.click(10000));
    EXPECT_TRUE(confirm.lapse(14001));
    EXPECT_FALSE(confirm.click(14002)) << "after a lapse a click arms again";
}

// These tests begin with the panel already shown and the server running, so a test about showing
// has to hide it first.
class PanelTest : public PluginSession {
  protected:
    // Looked up on each call, because every showing builds a new controller and a kept reference
    // would still name the old one. The panel must exist.
    LMVPanelController& panel() { return static_cast<LMVPanelController&>(*pluginState().panel); }
};

TEST_F(PanelTest, WithoutTheWebToolsThePanelIsNativeAndTheServerRuns) {
    EXPECT_FALSE(panel().webMode());
    EXPECT_TRUE(panel().noticeShown());
    EXPECT_FALSE(panel().noticeIsRuntimeLink());
    EXPECT_TRUE(isServerRunning());
    lmv_platform::LogCapture log;
    SecurityStore::instance().renewCode();
    panel().refreshPairing();
    std::string code = SecurityStore::instance().currentCode();
    std::string spaced = {code[0], ' ', code[1], ' ', code[2], ' ', code[3]};
    EXPECT_TRUE(log.contains("[LMV Panel] code " + spaced)) << logText(log);
}

TEST_F(PanelTest, EachShowingShowsTheCodeAtOnceWithoutWaitingForARefresh) {
    for (int showing = 0; showing < 2; ++showing) {
        host().showPanel(false);
        host().updateMenus();
        ASSERT_FALSE(isServerRunning());
        // Started after the hide and before the show, so the code line can only come from this
        // showing.
        lmv_platform::LogCapture log;
        host().showPanel(true);  // built anew, as the host does on each show
        host().updateMenus();
        std::string code = SecurityStore::instance().currentCode();
        std::string spaced = {code[0], ' ', code[1], ' ', code[2], ' ', code[3]};
        EXPECT_TRUE(log.contains("[LMV Panel] code " + spaced))
            << "no idle call yet, so no refresh: " << logText(log);
    }
}

TEST_F(PanelTest, NewCodeDrawsAFreshCodeAndForgetNeedsTwoClicks) {
    SecurityStore& store = SecurityStore::instance();
    // Two phones pair with the code under one name: two keys, one name.
    ASSERT_EQ(store.pair("127.0.0.2", store.currentCode(), "", "Anna").status, 200);
    ASSERT_EQ(store.pair("127.0.0.3", store.currentCode(), "", "Anna").status, 200);
    lmv_platform::LogCapture log;
    panel().refreshPairing();
    EXPECT_TRUE(log.contains("[LMV Panel] status Paired: Anna"))
        << "a name shared by two keys, once";

    std::string before = store.currentCode();
    // A new draw may happen to equal the old code, so the click is repeated until the code
    // differs, five times at most.
    for (int i = 0; i < 5 && store.currentCode() == before; ++i)
        panel().onCommand(lmv_panel::kNewCodeId);
    EXPECT_NE(store.currentCode(), before);

    panel().onCommand(lmv_panel::kForgetId);
    EXPECT_TRUE(log.contains("[LMV Panel] forget Click to confirm"));
    EXPECT_EQ(store.pairedDeviceNames().size(), 1u) << "one click forgets nothing";
    // 4.1 s is just past the 4000 ms an armed button waits. The label goes back only when the
    // refresh below notices this.
    lmv_platform::advanceClockForTesting(4.1);
    panel().refreshPhones();
    EXPECT_TRUE(log.contains("[LMV Panel] forget Forget phones")) << "the arming lapsed";
    panel().onCommand(lmv_panel::kForgetId);
    EXPECT_EQ(store.pairedDeviceNames().size(), 1u) << "after a lapse one click arms again";
    panel().onCommand(lmv_panel::kForgetId);
    // One confirmed click removes both keys, and the status line follows without a separate
    // refresh.
    EXPECT_TRUE(store.pairedDeviceNames().empty());
    EXPECT_TRUE(log.contains("[LMV Panel] status Type this code in the app once to pair a phone."));
}

TEST_F(PanelTest, ClicksLeftOfTheMarkerColumnToggleAPhone) {
    connectPhone("127.0.0.2", "Anna");
    panel().refreshPhones();
    ASSERT_EQ(panel().phones().size(), 1u);
    // Reads the server's own flag, so a click that changed only the panel's copy would fail.
    auto allowed = [&] { return server().snapshotClients().at(0).allowed; };
    ASSERT_TRUE(allowed());
    panel().onListClick(0, 30);
    EXPECT_TRUE(allowed()) << "a click at x = 30 only selects";
    panel().onListClick(0, 29);
    EXPECT_FALSE(allowed()) << "at x <= 29 it flips the marker";
    EXPECT_EQ(lmv_panel::rowText(panel().phones()[0]), u"\u25CB Anna");
    // A double click arrives as a click and a double click: two flips.
    panel().onListClick(0, 5);
    // From not allowed, the first flip allows the phone and the second takes that back.
    panel().onListClick(0, 5);
    EXPECT_FALSE(allowed());
    panel().onListClick(1, 5);  // no such row
    EXPECT_FALSE(allowed());
}

TEST_F(PanelTest, ARowWhosePhoneLeftChangesNothing) {
    auto& anna = connectPhone("127.0.0.2", "Anna");
    panel().refreshPhones();
    // The panel is not refreshed here, so row 0 still exists in its list while the server no
    // longer has the client. The click must not act on the stale row.
    disconnectPhone(anna);
    panel().onListClick(0, 5);
    EXPECT_EQ(server().clientCount(), 0);
    EXPECT_TRUE(panel().phones().empty()) << "the list was refreshed";
}

TEST_F(PanelTest, TheSplitButtonLogsAndAsksForTheSplitViewOnlyWithPhones) {
    lmv_platform::LogCapture log;
    panel().onCommand(lmv_panel::kSplitButtonId);
    EXPECT_TRUE(log.contains("[LMV Panel] Split view button clicked (0 phones)"));

    connectPhone("127.0.0.2", "Anna", "Camera 1");
    connectPhone("127.0.0.3", "Ben");
    pass();
    panel().refreshPhones();
    EXPECT_TRUE(log.contains("[LMV Panel] split Set Up 2-View Split"));
    // Counted once the layout for two phones has settled: a further pass must leave the viewer
    // alone, or the user's own changes would be overwritten on each pass.
    int changes = activeComp().comp->viewer.changes;
    pass();
    EXPECT_EQ(activeComp().comp->viewer.changes, changes);
    panel().onCommand(lmv_panel::kSplitButtonId);
    EXPECT_TRUE(log.contains("[LMV Panel] Split view button clicked (2 phones)"));
    pass();
    EXPECT_GT(activeComp().comp->viewer.changes, changes) << "the layout was set up again";
}

TEST_F(PanelTest, TheStoreButtonsOpenTheAppPage) {
    lmv_platform::LogCapture log;
    panel().onCommand(lmv_panel::kAppStoreId);
    panel().onCommand(lmv_panel::kGooglePlayId);
    panel().onCommand(lmv_panel::kNoticeId);  // not the runtime link: inert
    // Two opens of the app page and two opens in all: together they show that the notice opened
    // nothing, neither this page nor another.
    EXPECT_EQ(log.count("[LMV Panel] open https://lumivane.app/get"), 2u) << logText(log);
    EXPECT_EQ(log.count("[LMV Panel] open"), 2u);
}

}  // namespace
