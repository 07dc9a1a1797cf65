// The web tools' start, set-up, filters and end, against the scriptable loader: every start
// check and failure, what the plug-in asks of the runtime and in which order, the report to
// the panel (once or never), and every reference given back.
//
// The plug-in keeps the first loader it loads for the life of the process, as it must for a
// real runtime; each test here runs in a process of its own.
#include "web_tools/web_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/dynamic_library.h"
#include "platform/log.h"
#include "platform/utf.h"
#include "tests/support/temp_folder.h"
#include "tests/web_tools/loader_controls.h"
#include "tests/web_tools/test_window.h"
#include "web_tools/bridge_script.h"
#include "web_tools/web_tools_state.h"

namespace {

using lmv_test::writeFile;

// Drives the web tools' Attach, Detach and event handlers against a loader whose completions wait
// until a test delivers them, so a test can stop between any two steps of a start. The usual path
// is install, attach with a script, deliver, then a comparison of the call record, the reports and
// the log. Call record and waiting completions live in the loader, while webTools() holds the
// plug-in's own state, which outlives a single attach within a test. TearDown detaches before it
// counts references, so tests on the fixture that have a loader also check for leaks. The last
// tests use no loader and call the helpers for folders, files and addresses directly.
constexpr char kFilesMissing[] =
    "The camera tools' files are missing next to the plug-in. Reinstall Lumivane.";
constexpr char kLoaderMissing[] =
    "WebView2Loader.dll is missing next to the plug-in. Reinstall Lumivane.";
constexpr char kRuntimeMissing[] =
    "Camera Moves, Path and Stabilizer need the Microsoft Edge WebView2 Runtime. Click here to "
    "get it (free, from Microsoft), then restart After Effects.";

// The code is given as eight hexadecimal digits without the 0x, letters in upper case, because the
// whole text is compared exactly: "8007000E" gives "(WebView2 error 0x8007000E)".
std::string couldNotStart(const char* code) {
    return std::string("The camera tools couldn't start (WebView2 error 0x") + code +
           "). Restart After Effects to try again.";
}

// Holds what must outlive an attach: the callback captures the fixture, and the parent window
// handed to Attach is a member. TearDown's Detach therefore runs while these members still exist.
class WebToolsTest : public ::testing::Test {
  protected:
    // A resources folder as shipped: the page, the host script and (unless told) the loader.
    void install(const char* loaderFile = LMV_SCRIPTABLE_LOADER, bool page = true) {
        // Nothing is attached here, so a test may still change the installed folder before it
        // calls attach.
        controls = lmv_test::installResources(folder.path(), loaderFile, page);
        if (loaderFile) {
            // A failed ASSERT leaves only install, not the test that called it. The code here must
            // return void for the macro to compile.
            ASSERT_TRUE(controls && controls->script) << "the loader's controls";
        }
    }

    // Attach with a script; the callback's calls are counted in `reports`.
    bool attach(const char* script, std::u16string& error) {
        // The script has to be in place before Attach, which queries the version and asks for the
        // environment at once. Setting it also empties the loader's record, so calls() afterwards
        // covers only this attach. Without controls the script is ignored.
        if (controls) controls->script(script);
        return lmv_web_tools::Attach(
            window.handle(),
            [this](bool ok, const std::u16string& message) {
                // Messages are kept as UTF-8 so that they compare directly with the expected
                // texts. Appending, not overwriting, is what lets a test see a second report.
                reports.push_back({ok, lmv_platform::utf16ToUtf8(message)});
            },
            error);
    }

    // Splits the record at its newlines: "a\nb\n" gives "a" and "b". Text after the last newline
    // would be left out, so this relies on each record line being ended. The result is a copy and
    // must be fetched again after further calls.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::string all = controls->calls(), line;
        for (char c : all) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }
    // Compares whole lines, arguments included. An EXPECT_FALSE on it therefore proves only that
    // this exact line is absent, not that the method went uncalled with other arguments.
    bool called(const std::string& line) const {
        for (const std::string& call : calls())
            if (call == line) return true;
        return false;
    }

    void SetUp() override {
        // Records the address in place of opening a browser on the machine that runs the tests.
        lmv_platform::setBrowserForTesting([this](const std::u16string& url) {
            opened.push_back(lmv_platform::utf16ToUtf8(url));
        });
    }
    void TearDown() override {
        lmv_platform::setBrowserForTesting(nullptr);
        // Must come before the reference count, since an attached web view rightly holds
        // references. Tests that have already detached come through here a second time.
        lmv_web_tools::Detach();
        if (controls) {
            EXPECT_EQ(controls->held(), 0) << "every reference given back";
        }
        lmv_web_tools::setResourcesFolderForTesting("");
    }

    // One call of the callback given to Attach.
    struct Report {
        bool ok;
        std::string message;
    };
    lmv_test::TempFolder folder;
    lmv_test::TempFolder localData;
    // Declared after localData because members are initialised in declaration order and this one
    // reads its path. Destruction runs the other way, so the variable's guard goes before the
    // folder it names.
    lmv_test::ScopedEnvironment localAppData{"LOCALAPPDATA", localData.path()};
    lmv_test::TestWindow window{300, 200};
    // Null until install has run, hence the checks in attach and TearDown; calls() has none and
    // needs an installed loader.
    std::unique_ptr<lmv_test::LoaderControls> controls;
    std::vector<Report> reports;
    std::vector<std::string> opened;  // what went to the user's browser
    lmv_platform::LogCapture log;
};

std::string uiFolderOf(const lmv_test::TempFolder& folder) {
    return lmv_platform::pathToUtf8(folder.path() / "ui");
}

// Joins with the platform's own separator because the loader records the path as text: on Linux a
// base of /t becomes /t/Tarsel/Lumivane/WebView2.
std::string expectedDataFolder(const lmv_test::TempFolder& localData) {
    std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
    return lmv_platform::pathToUtf8(localData.path()) + separator + "Tarsel" + separator +
           "Lumivane" + separator + "WebView2";
}

TEST_F(WebToolsTest, AStartThatSucceedsSetsTheWebViewUpInOrderAndReportsOnce) {
    install();
    std::u16string error;
    ASSERT_TRUE(attach("", error));
    EXPECT_TRUE(reports.empty()) << "nothing is reported before the runtime answers";
    EXPECT_TRUE(log.contains("[LMV UI] WebView2 runtime 120.0.6099.224"));
    // A count of 1 would stop after the environment, whose handler only then asks for the
    // controller. With -1 the controller's completion, queued during delivery, is delivered too.
    controls->deliver(-1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].ok);
    EXPECT_EQ(reports[0].message, "");

    std::string page = "https://lumivane-tools.example/index.html";
    // Positions in this list are used below: entry 1 is the environment request, entries from 6 on
    // are the set-up calls that must precede Navigate, and Navigate is last. A line added before
    // entry 6 shifts those indices. The bounds 0,0,300,200 come from the fixture's window.
    std::vector<std::string> expected = {
        "GetAvailableCoreWebView2BrowserVersionString",
        "CreateCoreWebView2EnvironmentWithOptions " + expectedDataFolder(localData),
        "deliver environment",
        "environment CreateCoreWebView2Controller",
        "deliver controller",
        "controller get_CoreWebView2",
        "controller put_DefaultBackgroundColor 255,41,41,41",
        "webview get_Settings",
        "settings IsStatusBarEnabled 0",
        "settings AreDevToolsEnabled 0",
        "settings AreDefaultContextMenusEnabled 0",
        "settings IsZoomControlEnabled 0",
        "settings IsWebMessageEnabled 1",
        "controller put_Bounds 0,0,300,200",
        "controller put_IsVisible 1",
        "webview add_WebMessageReceived",
        "webview add_NavigationStarting",
        "webview add_NewWindowRequested",
        "webview AddScriptToExecuteOnDocumentCreated " +
            std::to_string(lmv_platform::utf16ToUtf8(lmv_web_tools::bridgeScript()).size()) +
            " bytes (bridge)",
        "webview SetVirtualHostNameToFolderMapping lumivane-tools.example " + uiFolderOf(folder) +
            " 2",
        "webview Navigate " + page,
    };
    // Every call made, each once; the order matters only where the runtime depends on it.
    std::vector<std::string> made = calls();
    // Gives the position in the record, or -1 when absent. Since -1 would pass as "earlier" in the
    // EXPECT_LT checks below, the loop first confirms that the expected lines are present.
    auto at = [&](const std::string& call) {
        auto found = std::find(made.begin(), made.end(), call);
        return found == made.end() ? -1 : static_cast<int>(found - made.begin());
    };
    for (const std::string& call : expected) {
        EXPECT_NE(at(call), -1) << "missing: " << call << "\n" << controls->calls();
        EXPECT_EQ(std::count(made.begin(), made.end(), call), 1) << call;
    }
    // With each expected line found exactly once, equal sizes leave no room for a call the list
    // does not name.
    EXPECT_EQ(made.size(), expected.size()) << controls->calls();
    const int navigate = at("webview Navigate " + page);
    EXPECT_EQ(navigate, static_cast<int>(made.size()) - 1) << "the page is loaded last";
    EXPECT_LT(at(expected[1]), at("deliver environment")) << "the environment is asked for first";
    EXPECT_LT(at("deliver environment"), at("environment CreateCoreWebView2Controller"));
    // The handlers and the bridge script stand before the first document arrives, or its
    // messages and navigations would go unseen.
    for (size_t i = 6; i + 1 < expected.size(); ++i)
        EXPECT_LT(at(expected[i]), navigate) << expected[i] << " before Navigate";
    EXPECT_TRUE(
        std::filesystem::is_directory(lmv_platform::pathFromUtf8(expectedDataFolder(localData))))
        << "the data folder is made before the runtime is asked";
    EXPECT_EQ(lmv_web_tools::webTools().hostScript, "function lmvStr(v) {}") << "without its BOM";

    // Ending a start that already succeeded must close the controller without reporting again, so
    // the count stays at one.
    lmv_web_tools::Detach();
    EXPECT_TRUE(called("controller Close"));
    EXPECT_EQ(reports.size(), 1u);
}

// A start that fails: at once (Attach's error, the callback dropped) or later (the callback,
// once, and the log line).
struct FailedStart {
    // Shown by SCOPED_TRACE, so a failure inside the loop tells which case it belongs to.
    const char* name;
    const char* script;
    // True when Attach itself returns false and fills in the error; false when Attach succeeds and
    // the failure arrives with a completion.
    bool atOnce;
    std::string message;
};

TEST_F(WebToolsTest, EveryFailingStepGivesItsMessageOnceAndThePanelGoesNative) {
    // The same step can end in different texts: create=0x80070002 asks the user to get the
    // runtime, while create=0x80070005 shows its code. A completion with S_OK but no object still
    // counts as a failure and shows 00000000. A controller without a web view shows 80004005,
    // although the script names no code for it.
    const FailedStart cases[] = {
        {"no runtime (version query fails)", "version=fail", true, kRuntimeMissing},
        {"no runtime (no version text)", "version=null", true, kRuntimeMissing},
        {"environment creation finds no runtime", "create=0x80070002", true, kRuntimeMissing},
        {"environment creation refused", "create=0x80070005", true, couldNotStart("80070005")},
        {"environment fails later", "environment=0x8007000E", false, couldNotStart("8007000E")},
        {"environment missing", "no-environment", false, couldNotStart("00000000")},
        {"controller refused", "controller-call=0x80004005", false, couldNotStart("80004005")},
        {"controller fails later", "controller=0x80070490", false, couldNotStart("80070490")},
        {"controller missing", "no-controller", false, couldNotStart("00000000")},
        {"no web view", "no-webview", false, couldNotStart("80004005")},
    };
    install();
    for (const FailedStart& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so reports and log lines of the case before would be
        // counted again. The call record needs no clearing here because attach sets a new script.
        reports.clear();
        log.clear();
        std::u16string error;
        bool started = attach(c.script, error);
        // Delivered even after a failure at once, to show that no late completion brings the
        // dropped callback back.
        controls->deliver(-1);
        if (c.atOnce) {
            EXPECT_FALSE(started);
            EXPECT_EQ(lmv_platform::utf16ToUtf8(error), c.message);
            EXPECT_TRUE(reports.empty()) << "the callback is dropped, never called";
            EXPECT_FALSE(log.contains("[LMV UI] web panel unavailable"));
        } else {
            EXPECT_TRUE(started);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_FALSE(reports[0].ok);
            EXPECT_EQ(reports[0].message, c.message);
            EXPECT_TRUE(log.contains("[LMV UI] web panel unavailable: " + c.message));
        }
        EXPECT_FALSE(called("webview Navigate https://lumivane-tools.example/index.html"));
        // Checked within the loop because the next script makes the loader forget its objects, and
        // a reference leaked by this case would then go unnoticed.
        lmv_web_tools::Detach();
        EXPECT_EQ(controls->held(), 0) << "every reference given back";
    }
}

TEST_F(WebToolsTest, WithoutThePageTheStartStopsBeforeTheLoader) {
    install(LMV_SCRIPTABLE_LOADER, false);
    std::u16string error;
    EXPECT_FALSE(attach("", error));
    EXPECT_EQ(lmv_platform::utf16ToUtf8(error), kFilesMissing);
    EXPECT_TRUE(log.contains("[LMV UI] no UI at " + uiFolderOf(folder)));
    // Not even the version query is made: the page is looked for before the loader is used.
    EXPECT_TRUE(calls().empty());
}

TEST_F(WebToolsTest, WithoutTheLoaderThePanelSaysSo) {
    // The page is installed and only the loader is left out, so the start gets past the page check
    // and fails with the other message.
    install(nullptr);
    std::u16string error;
    EXPECT_FALSE(attach("", error));
    EXPECT_EQ(lmv_platform::utf16ToUtf8(error), kLoaderMissing);
    EXPECT_FALSE(log.contains("[LMV UI]")) << "this failure has no log line";
}

TEST_F(WebToolsTest, ALoaderWithoutTheVersionQueryLeavesTheCheckToTheEnvironment) {
    install(LMV_SCRIPTABLE_LOADER_NO_VERSION);
    std::u16string error;
    EXPECT_FALSE(attach("create=0x80070002", error));
    EXPECT_EQ(lmv_platform::utf16ToUtf8(error), kRuntimeMissing);
    EXPECT_FALSE(log.contains("[LMV UI] WebView2 runtime"));
    // Finding the text at position 0 is a prefix test, needed because the data folder follows on
    // the same line. As the first call of the record is the environment's, no query came before
    // it.
    EXPECT_EQ(calls().front().rfind("CreateCoreWebView2EnvironmentWithOptions", 0), 0u)
        << "no version query is made";
}

TEST_F(WebToolsTest, AMissingHostScriptStillLoadsThePage) {
    install();
    // Removed after install and before attach, so the start finds the page and the loader but no
    // script. That leaves hostScript empty and is no reason to fail.
    std::filesystem::remove(folder / "jsx/hostscript.jsx");
    std::u16string error;
    ASSERT_TRUE(attach("", error));
    controls->deliver(-1);
    EXPECT_EQ(lmv_web_tools::webTools().hostScript, "");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].ok);
}

TEST_F(WebToolsTest, ARuntimeWithoutTheNewerInterfacesStillShowsThePage) {
    install();
    std::u16string error;
    ASSERT_TRUE(attach("no-webview3 no-controller2 no-settings", error));
    controls->deliver(-1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].ok);
    std::string file = "file:///" + uiFolderOf(folder) + "/index.html";
    for (char& c : file)
        if (c == '\\') c = '/';
    EXPECT_TRUE(called("webview Navigate " + file)) << controls->calls();
    EXPECT_FALSE(called("controller put_DefaultBackgroundColor 255,41,41,41"));
    EXPECT_FALSE(called("settings IsWebMessageEnabled 1"));
}

TEST_F(WebToolsTest, AFailedMappingFallsBackToTheFileAddress) {
    install();
    std::u16string error;
    ASSERT_TRUE(attach("no-mapping", error));
    controls->deliver(-1);
    EXPECT_FALSE(called("webview Navigate https://lumivane-tools.example/index.html"));
    // Only the start of the address is compared, as the full text is covered by the test for older
    // runtimes. Being last in the record shows that the fallback follows the failed mapping.
    EXPECT_EQ(calls().back().rfind("webview Navigate file:///", 0), 0u) << controls->calls();
}

TEST_F(WebToolsTest, ADetachBeforeTheRuntimeAnswersSilencesTheStart) {
    install();
    std::u16string error;
    // Before the environment: nothing more happens.
    ASSERT_TRUE(attach("", error));
    // The environment's completion is still waiting in the loader at this point. Delivering it
    // afterwards must neither report nor ask for a controller.
    lmv_web_tools::Detach();
    controls->deliver(-1);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(called("environment CreateCoreWebView2Controller"));

    // Before the controller: the late controller is closed, and shown nowhere.
    ASSERT_TRUE(attach("", error));
    // Exactly one completion, the environment's: the controller is now requested but not yet
    // delivered. The attach above emptied the record, so the checks below see only this second
    // half.
    controls->deliver(1);
    EXPECT_TRUE(called("environment CreateCoreWebView2Controller"));
    lmv_web_tools::Detach();
    controls->deliver(-1);
    EXPECT_TRUE(reports.empty());
    // The late controller is a live object that nobody else would end, so the abandoned start must
    // close it, and must do so without asking for its web view.
    EXPECT_TRUE(called("controller Close"));
    EXPECT_FALSE(called("controller get_CoreWebView2"));
}

TEST_F(WebToolsTest, ASecondAttachSupersedesTheFirst) {
    install();
    std::u16string error;
    ASSERT_TRUE(attach("", error));
    controls->deliver(1);  // the first start's environment; its controller waits
    // A copy taken before the second Attach, to show that the first start had not reported by
    // then; later reports do not change it.
    std::vector<Report> first = reports;
    // Calls Attach directly because the helper would set a script again, which makes the loader
    // forget the controller still waiting for the first start.
    ASSERT_TRUE(lmv_web_tools::Attach(
        window.handle(),
        [this](bool ok, const std::u16string&) {
            reports.push_back({ok, "second"});
        },
        error));
    controls->deliver(-1);
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(reports.size(), 1u) << "only the second start reports";
    EXPECT_EQ(reports[0].message, "second");
    EXPECT_TRUE(called("controller Close")) << "the first start's controller is closed";
}

TEST_F(WebToolsTest, ResizingFollowsTheParentOnlyWhileAWebViewIsUp) {
    install();
    lmv_web_tools::ResizeToParent();  // nothing attached: nothing to do
    std::u16string error;
    ASSERT_TRUE(attach("", error));
    controls->deliver(-1);
    // Changing the parent alone tells the web view nothing; the new bounds appear once
    // ResizeToParent reads the parent's size.
    window.resize(640, 480);
    lmv_web_tools::ResizeToParent();
    EXPECT_TRUE(called("controller put_Bounds 0,0,640,480"));
}

// The navigation filter: the page's own host and the inert schemes stay; http and https
// leave for the browser; anything else is only blocked.
TEST_F(WebToolsTest, TheNavigationFilterKeepsThePageOnItsOwnFiles) {
    struct Case {
        const char* uri;
        bool cancelled;
        bool opened;
    };
    const Case cases[] = {
        {"https://lumivane-tools.example/index.html", false, false},
        {"https://lumivane-tools.example/moves.html?x=1", false, false},
        {"about:blank", false, false},
        {"data:text/html,<p>hi</p>", false, false},
        {"file:///C:/Lumivane_Resources/ui/index.html", false, false},
        {"https://lumivane-tools.example.evil.com/", true, true},
        {"https://lumivane.app/help", true, true},
        {"http://example.com/", true, true},
        {"HTTPS://LUMIVANE-TOOLS.EXAMPLE/index.html", true, false},
        {"mailto:help@lumivane.app", true, false},
        {"javascript:alert(1)", true, false},
        {"file://server/share/page.html", true, false},
    };
    install();
    std::u16string error;
    ASSERT_TRUE(attach("", error));
    controls->deliver(-1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        opened.clear();
        EXPECT_EQ(controls->navigate(c.uri), c.cancelled ? 1 : 0);
        // Comparing the whole list checks three things at once: the browser was asked or not, only
        // once, and with the address unchanged.
        EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.uri} : std::vector<std::string>{});
    }
}

// Only the camera tools page may ask the host for anything: the bridge is in every document
// the panel shows, so a message's document is checked before the message is read.
TEST_F(WebToolsTest, OnlyThePageItselfMayAskTheHostToRunAScript) {
    struct Case {
        const char* source;
        bool accepted;
    };
    // The match is made at the start of the source and includes the slash after the host. The own
    // address in the middle of another one, the bare host without a slash and the http form are
    // therefore refused, while other pages and fragments on the host are accepted.
    const Case cases[] = {
        {"https://lumivane-tools.example/index.html", true},
        {"https://lumivane-tools.example/index.html#moves", true},
        {"https://lumivane-tools.example/other.html", true},
        {"data:text/html,<script>chrome.webview.postMessage('x')</script>", false},
        {"about:blank", false},
        {"about:srcdoc", false},
        {"file:///C:/Users/Mallory/page.html", false},
        {"https://lumivane-tools.example.evil.com/index.html", false},
        {"https://evil.example/https://lumivane-tools.example/", false},
        {"http://lumivane-tools.example/index.html", false},
        {"https://lumivane-tools.example", false},
        {"", false},
    };
    install();
    std::u16string error;
    ASSERT_TRUE(attach("", error));
    controls->deliver(-1);
    // The raw string needs its own delimiter j because the script contains a closing parenthesis
    // followed by a quote, which would end a plain raw string too early.
    const char* eval = R"j({"id":7,"kind":"eval","script":"app.project.close()"})j";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Accepted scripts stay queued here, so without clearing, the count after a message would
        // include those of earlier cases.
        lmv_web_tools::webTools().pendingJobs.clear();
        log.clear();
        controls->messageFrom(c.source, eval);
        EXPECT_EQ(lmv_web_tools::webTools().pendingJobs.size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(log.count("[LMV UI] web message dropped"), c.accepted ? 0u : 1u);
    }
    lmv_web_tools::webTools().pendingJobs.clear();
}

// With a runtime too old for the virtual host, the page is its file, and only that file.
TEST_F(WebToolsTest, WithoutTheMappingOnlyThePagesOwnFileMaySpeak) {
    // The folder name has a space and letters beyond ASCII so that the plain and the escaped form
    // of the page's address really differ.
    controls = lmv_test::installResources(folder.path() / u8"Plug-ins \u00dcn\u00efcode",
                                          LMV_SCRIPTABLE_LOADER);
    ASSERT_TRUE(controls && controls->script);
    std::u16string error;
    ASSERT_TRUE(attach("no-mapping", error));
    controls->deliver(-1);
    // Taken from the record, so the cases below start from the very address the plug-in navigated
    // to.
    std::string page = calls().back().substr(std::string("webview Navigate ").size());
    ASSERT_EQ(page.rfind("file:///", 0), 0u) << page;
    // As the browser writes it: spaces and letters beyond ASCII escaped, any case of letters.
    std::string escaped;
    for (unsigned char c : page) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        escaped += c == ' ' || c >= 0x80 ? std::string(hex) : std::string(1, static_cast<char>(c));
    }
    struct Case {
        std::string source;
        bool accepted;
    };
    // Cutting 10 characters removes "index.html", which turns the page into a neighbour in the
    // same folder; that must be refused. The virtual host's address is refused too, since this
    // start did not use it.
    const Case cases[] = {
        {page, true},
        {escaped, true},
        {page + "#path", true},
        {page.substr(0, page.size() - 10) + "other.html", false},
        {"https://lumivane-tools.example/index.html", false},
        {"about:blank", false},
    };
    const char* eval = R"({"id":8,"kind":"eval","script":"1"})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        lmv_web_tools::webTools().pendingJobs.clear();
        controls->messageFrom(c.source.c_str(), eval);
        EXPECT_EQ(lmv_web_tools::webTools().pendingJobs.size(), c.accepted ? 1u : 0u);
    }
    lmv_web_tools::webTools().pendingJobs.clear();
}

TEST_F(WebToolsTest, EveryHandlerIsRemovedByItsTokenWhenTheWebViewGoes) {
    install();
    std::u16string error;
    ASSERT_TRUE(attach("", error));
    controls->deliver(-1);
    // The three are those for web messages, navigations and new windows.
    EXPECT_EQ(controls->handlersHeld(), 3);
    lmv_web_tools::Detach();
    EXPECT_EQ(controls->handlersHeld(), 0) << controls->calls();
    // The number ending each line is the token handed back. Passing another handler's token would
    // give a different line and fail here.
    for (const char* removal :
         {"webview remove_WebMessageReceived 2", "webview remove_NavigationStarting 1",
          "webview remove_NewWindowRequested 3"})
        EXPECT_TRUE(called(removal)) << removal;
    // Removed before the web view is let go and its controller closed.
    std::vector<std::string> all = calls();
    // A missing line counts as one past the end, so a removal that was not made cannot pass as
    // coming before Close.
    auto at = [&](const std::string& line) {
        return std::find(all.begin(), all.end(), line) - all.begin();
    };
    EXPECT_LT(at("webview remove_NewWindowRequested 3"), at("controller Close"));
    lmv_web_tools::Detach();
    // The earlier copy does not grow with the record, so it is fetched again after the second
    // Detach.
    all = calls();
    EXPECT_EQ(std::count(all.begin(), all.end(), "webview remove_WebMessageReceived 2"), 1)
        << "a second Detach removes nothing twice";
}

TEST_F(WebToolsTest, NewWindowsAreAlwaysHandledAndOnlyWebAddressesOpen) {
    install();
    std::u16string error;
    ASSERT_TRUE(attach("", error));
    controls->deliver(-1);
    EXPECT_EQ(controls->newWindow("https://lumivane.app/get"), 1);
    EXPECT_EQ(controls->newWindow("mailto:help@lumivane.app"), 1);
    EXPECT_EQ(controls->newWindow("https://lumivane-tools.example/index.html"), 1)
        << "even the page itself opens no window of the runtime's";
    // Unlike a navigation, a new window for the page's own address goes to the browser. The mailto
    // address is handled, yet opens nothing.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://lumivane.app/get",
                                                "https://lumivane-tools.example/index.html"}));
}

TEST(WebToolsData, TheDataFolderFollowsLocalAppDataWithinThePathLimit) {
    char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    // Adds the three folder names to a base that is kept as it stands, so a base with backslashes
    // keeps them on Linux while the added parts use slashes.
    auto under = [&](std::string base) {
        for (const char* name : {"Tarsel", "Lumivane", "WebView2"})
            base += separator + std::string(name);
        return base;
    };
#ifdef _WIN32
    const std::string fallback = "C:\\Temp";
#else
    const std::string fallback = "/tmp";
#endif
    // Windows' MAX_PATH of 260 includes the end mark, which leaves 259 characters. The limit
    // applies to the variable's value, not the result: 259 characters are accepted although the
    // added names bring the path to 284.
    std::string longest(259, 'a'), tooLong(260, 'a');
    struct Case {
        const char* value;  // null: unset
        std::string expected;
    };
    const Case cases[] = {
        {"Q:\\Users\\Zoe\\AppData\\Local", under("Q:\\Users\\Zoe\\AppData\\Local")},
        {nullptr, under(fallback)},
        {"", under(fallback)},
        {longest.c_str(), under(longest)},
        {tooLong.c_str(), under(fallback)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // Lives for one pass of the loop, so a case does not see the value set by the one before.
        lmv_test::ScopedEnvironment env("LOCALAPPDATA", c.value);
        EXPECT_EQ(lmv_platform::utf16ToUtf8(lmv_web_tools::webViewDataFolder()), c.expected);
    }
}

TEST(WebToolsFiles, ReadTextFileDropsOnlyALeadingByteOrderMark) {
    lmv_test::TempFolder folder;
    struct Case {
        std::string content, expected;
    };
    // The literals are split after the mark because a hexadecimal escape takes in as many digits
    // as follow: "\xBFabc" would be read as one oversized character. With two marks in a row only
    // the first three bytes go.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "abc",
         "abc"},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB", "\xEF\xBB"},  // too short to hold one
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "x",
         "\xEF\xBB\xBF"
         "x"},
        {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        writeFile(folder / "f.jsx", c.content);
        EXPECT_EQ(lmv_web_tools::ReadTextFile(lmv_platform::pathToUtf8(folder / "f.jsx")),
                  c.expected);
    }
    // A file that cannot be read gives the same empty text as an empty file, so a caller cannot
    // tell them apart by the result.
    EXPECT_EQ(lmv_web_tools::ReadTextFile(lmv_platform::pathToUtf8(folder / "missing.jsx")), "");
}

TEST(WebToolsExternal, OnlyHttpAndHttpsAddressesLeaveForTheBrowser) {
    std::vector<std::string> opened;
    // The hook refers to a local list and has to be taken out before the test ends, or a later
    // call would write to a list that is gone.
    lmv_platform::setBrowserForTesting(
        [&](const std::u16string& url) { opened.push_back(lmv_platform::utf16ToUtf8(url)); });
    // The scheme is compared exactly and from the first character: capitals or a leading space are
    // enough to keep an address from opening.
    for (const char16_t* url : {u"https://a.example/", u"http://b.example/", u"HTTPS://c.example/",
                                u"ftp://d.example/", u"mailto:e@example.com", u" https://f/"})
        lmv_web_tools::OpenExternal(url);
    lmv_platform::setBrowserForTesting(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://a.example/", "http://b.example/"}));
}

}  // namespace
