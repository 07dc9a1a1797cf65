// The plug-in inside hostsim, driven through the control channel as a user drives the host:
// registrations, the menu item, the panel, the services, and what is left at exit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <thread>

#include "pairing/json.h"
#include "support/eventually.h"
#include "support/hostsim_process.h"
#include "support/http_client.h"
#include "support/run_command.h"

namespace {

using lmv_test::eventually;
using lmv_test::HostsimProcess;

// Each test here starts hostsim as a process of its own with the plug-in loaded, sends it requests
// of one JSON object on a line, and checks the answers, the terminal output and the plug-in's log.
// State is asked for afresh whenever it is needed and read through the helpers below. What happens
// in the other process at its own pace, such as a server starting, is awaited with eventually,
// while the answer to a request is compared at once. Exit codes are part of the checks: 0 for a
// clean end, 2 for a refused project file, 3 when a suite was left unreleased. Tests that show the
// panel use the fixed ports 8254 and 8255, so they must not run side by side on one machine.
JsonValue parsed(const std::string& answer) {
    JsonValue v;
    // EXPECT, since gtest's ASSERT returns without a value and does not compile in a function that
    // returns one. An unreadable answer is recorded with its text, and the caller goes on with
    // whatever the parser left in v.
    EXPECT_TRUE(parseJsonDocument(answer, v)) << answer;
    return v;
}

// Keeps the order of the state's list, so callers can compare order and names in one go. A state
// without the list gives an empty vector, which fails such a comparison instead of dereferencing
// null.
std::vector<std::string> registrations(HostsimProcess& hostsim) {
    std::vector<std::string> names;
    JsonValue state = parsed(hostsim.request(R"({"op":"state"})"));
    if (const JsonValue* r = state.find("registrations"))
        for (const JsonValue& name : r->elements) names.push_back(name.text);
    return names;
}

// Asks for a new state on each call, so it can be used before and after a request. A state lacking
// "panel" or "shown" counts as not shown.
bool panelShown(HostsimProcess& hostsim) {
    JsonValue state = parsed(hostsim.request(R"({"op":"state"})"));
    const JsonValue* panel = state.find("panel");
    return panel && panel->find("shown") && panel->find("shown")->boolean;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Without a web view runtime beside the plug-in the panel goes native and the terminal says
// why; a page request names where hostsim looked and what gives it a page.
TEST(HostsimSession, WithoutARuntimeTheTerminalSaysWhyAndHostsimSaysWhatFixesIt) {
    HostsimProcess hostsim({"--show-panel"});
    EXPECT_TRUE(eventually([&] {
        return contains(hostsim.output(),
                        "hostsim: web tools unavailable: WebView2Loader.dll is missing next to "
                        "the plug-in. Reinstall Lumivane.\n");
    })) << hostsim.output();
    JsonValue answer = parsed(hostsim.request(R"({"op":"pageText","selector":"#code"})"));
    // ASSERT, because the next line dereferences "error", which a successful answer need not have.
    ASSERT_TRUE(answer.find("ok") && !answer.find("ok")->boolean);
    const std::string error = answer.find("error")->text;
    EXPECT_TRUE(contains(error, "no web view runtime of ours at ")) << error;
    EXPECT_TRUE(contains(error, "Lumivane_Resources")) << "the folder it looked in: " << error;
    EXPECT_TRUE(contains(error, "--web-runtime")) << "the option that fixes it: " << error;
    EXPECT_FALSE(contains(hostsim.output(), "fd=")) << "internals stay in the plug-in's log";
}

TEST(HostsimSession, EntryAddsTheMenuItemAndRegistersInOrder) {
    HostsimProcess hostsim;
    // Comparing whole vectors fails on a missing, an extra or a swapped registration alike.
    EXPECT_EQ(registrations(hostsim),
              (std::vector<std::string>{"AEGP_RegisterCommandHook", "AEGP_RegisterUpdateMenuHook",
                                        "AEGP_RegisterDeathHook", "AEGP_RegisterIdleHook",
                                        "AEGP_RegisterCreatePanelHook"}));
    JsonValue state = parsed(hostsim.request(R"({"op":"state"})"));
    const JsonValue& menu = state.find("menu")->elements.at(0);
    EXPECT_EQ(menu.find("name")->text, "Lumivane");
    EXPECT_EQ(menu.find("menu")->number, 7) << "the Window menu";
    EXPECT_EQ(menu.find("position")->number, -2) << "sorted";
    EXPECT_EQ(state.find("panel")->find("matchName")->text, "Lumivane");
    EXPECT_TRUE(contains(hostsim.output(), "hostsim: loaded Lumivane (General Plugin) from "));
    // The answer to quit arrives while the process is still ending, so the exit code is collected
    // separately.
    EXPECT_EQ(hostsim.request(R"({"op":"quit"})"), R"({"ok":true})");
    EXPECT_EQ(hostsim.waitForExit(), 0);
}

TEST(HostsimSession, AFailingRegistrationStopsTheChainAndNoPanelIsRegistered) {
    HostsimProcess hostsim({"--fail", "AEGP_RegisterDeathHook"});
    // The two hooks before the failing one in the usual order are listed. The death hook itself,
    // and the idle and panel hooks that would follow it, are not.
    EXPECT_EQ(registrations(hostsim), (std::vector<std::string>{"AEGP_RegisterCommandHook",
                                                                "AEGP_RegisterUpdateMenuHook"}));
    JsonValue state = parsed(hostsim.request(R"({"op":"state"})"));
    EXPECT_FALSE(state.find("panel")->find("registered")->boolean);
    EXPECT_TRUE(eventually(
        [&] { return contains(hostsim.output(), "the plug-in's entry point returned error 17"); }));
    hostsim.request(R"({"op":"quit"})");
    // Without a death hook the panel suite acquired at entry is never released: reported.
    EXPECT_EQ(hostsim.waitForExit(), 3);
    EXPECT_TRUE(contains(hostsim.output(), "1 x \"AEGP Workspace Panel Suite\""));
}

// Follows one panel through open, closed and open again, with the phone server going along each
// time. Hostsim starts without --show-panel, so the first menu request opens it and the second
// closes it.
TEST(HostsimSession, TheMenuTogglesThePanelAndMenuUpdatesRunTheServices) {
    HostsimProcess hostsim;
    EXPECT_FALSE(panelShown(hostsim));
    EXPECT_EQ(hostsim.request(R"({"op":"menu"})"), R"({"ok":true})");
    EXPECT_TRUE(panelShown(hostsim));
    JsonValue state = parsed(hostsim.request(R"({"op":"state"})"));
    EXPECT_EQ(state.find("panel")->find("title")->text, "Lumivane");
    EXPECT_TRUE(state.find("menu")->elements.at(0).find("checked")->boolean);
    // No web tools here: the panel works natively and switches the server on.
    ASSERT_TRUE(eventually([&] {
        return contains(hostsim.output(), "hostsim: phone server started on TCP 8254") &&
               contains(hostsim.output(), "hostsim: motion receiver started on UDP 8255");
    }));
    // A real request over TCP shows that the server answers, not only that the terminal said so.
    std::string info = lmv_test::exchange(8254, "GET /info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(contains(info, "\"port\":8254,\"controlPort\":8255")) << info;

    hostsim.request(R"({"op":"menu"})");  // closes it: the next menu update stops services
    EXPECT_FALSE(panelShown(hostsim));
    EXPECT_TRUE(
        eventually([&] { return contains(hostsim.output(), "hostsim: phone server stopped"); }));
    // Checked only after the stopped line has appeared; before that the listener could still
    // accept.
    EXPECT_EQ(lmv_test::connectTo(8254), -1) << "nothing listens once the panel is closed";

    hostsim.request(R"({"op":"panel","show":true})");  // reopened: the switch is still on
    EXPECT_TRUE(eventually([&] {
        // The output keeps the line of the first start, so looking for it once would succeed
        // immediately. The first and last positions differ only when the line is there twice; with
        // one line they are equal, and with none both are npos. One copy is taken so that both
        // searches see the same text.
        std::string out = hostsim.output();
        return out.find("phone server started") != out.rfind("phone server started");
    }));
    // Ends the process by terminate instead of a quit request; exit code 0 and the release line
    // are expected this way too.
    hostsim.terminate();
    EXPECT_EQ(hostsim.waitForExit(), 0);
    EXPECT_TRUE(contains(hostsim.output(), "hostsim: exit: every suite and handle was released"));
}

TEST(HostsimSession, WithTcp8254TakenTheReceiverStillStarts) {
    // An IPv6 socket with IPV6_V6ONLY off takes the port for IPv4 as well, so neither family is
    // left free for the plug-in.
    int blocker = socket(AF_INET6, SOCK_STREAM, 0);
    int off = 0, on = 1;
    // Lets the bind succeed although connections of an earlier test on this port may still be in
    // TIME_WAIT.
    setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(blocker, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    // Zeroed, so the address is the IPv6 wildcard and the port is taken on every interface.
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_port = htons(8254);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    // The port has to be held before hostsim starts, or the plug-in could get it first.
    ASSERT_EQ(listen(blocker, 1), 0);
    HostsimProcess hostsim({"--show-panel"});
    EXPECT_TRUE(eventually([&] {
        return contains(hostsim.output(), "hostsim: motion receiver started on UDP 8255");
    }));
    hostsim.request(R"({"op":"quit"})");
    EXPECT_EQ(hostsim.waitForExit(), 0);
    // Absence is checked after the exit, when the process can write nothing more. The blocker
    // stays open until then, so the port was taken for the whole run.
    EXPECT_FALSE(contains(hostsim.output(), "phone server started"));
    close(blocker);
}

TEST(HostsimSession, APhoneReadsInfoAndPairsWithThePluginInsideHostsim) {
    HostsimProcess hostsim({"--show-panel"});
    ASSERT_TRUE(eventually([&] { return contains(hostsim.output(), "phone server started"); }));
    // The phone tool gets an APPDATA folder of its own, shared by the commands of this test and
    // gone with it.
    lmv_test::TempFolder phoneHome;
    std::string phone =
        "APPDATA='" + phoneHome.path().string() + "' " LMV_PHONE_BINARY " --server 127.0.0.1 ";
    auto info = lmv_test::runCommand(phone + "info 2>&1");
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_TRUE(contains(info.output, "8254")) << info.output;
    // The code the panel shows for this run.
    std::smatch shown;
    // One group per digit, because the log writes the code with spaces between the digits.
    const std::regex codeLine(R"(\[LMV Panel\] code (\d) (\d) (\d) (\d))");
    ASSERT_TRUE(eventually(
        [&] {
            // A std::smatch holds iterators into the string it searched, so that string must
            // outlive the lambda for shown.str below. A plain local would leave them dangling.
            // Each poll replaces the text and searches again, so shown belongs to the latest copy.
            static std::string log;
            log = hostsim.log();
            return std::regex_search(log, shown, codeLine);
        },
        5000));
    // A logged "code 4 0 7 2" becomes "4072", the form the tool takes.
    std::string code = shown.str(1) + shown.str(2) + shown.str(3) + shown.str(4);
    // The wrong code is "0000" unless that is the real one, then "1111", so it can never match by
    // chance.
    auto wrong =
        lmv_test::runCommand(phone + "pair --code " + (code == "0000" ? "1111" : "0000") + " 2>&1");
    EXPECT_NE(wrong.exitCode, 0) << wrong.output;
    auto paired = lmv_test::runCommand(phone + "pair --code " + code + " 2>&1");
    EXPECT_EQ(paired.exitCode, 0) << paired.output;
    EXPECT_TRUE(eventually([&] { return contains(hostsim.log(), "[LMV Pair] "); }));
    hostsim.request(R"({"op":"quit"})");
    EXPECT_EQ(hostsim.waitForExit(), 0);
}

// A request line and the exact error text it must be answered with.
struct BadRequest {
    const char* line;
    const char* error;
};

TEST(HostsimSession, MalformedControlRequestsGetErrorsAndChangeNothing) {
    HostsimProcess hostsim;
    const BadRequest cases[] = {
        {"not json", "a request is one JSON object on one line"},
        {"[1,2]", "a request is one JSON object on one line"},
        {R"({"nop":1})", "\"op\" is required"},
        {R"({"op":"warp"})", "unknown op \"warp\""},
        {R"({"op":"activate","item":"Nope"})", "no item named \"Nope\""},
        {R"({"op":"time","item":"clip.mov","seconds":1})", "\"clip.mov\" is not a composition"},
        {R"({"op":"time","item":"Main Comp","seconds":99})",
         "\"seconds\" must be a time within the composition"},
        {R"({"op":"addLayer","item":"Main Comp","type":"light","name":"L"})",
         "unknown layer type \"light\""},
        // Refused before anything is added, so the state below is unchanged.
        {R"({"op":"addLayer","item":"Main Comp","type":"camera","name":"V","video":"yes"})",
         "\"video\" must be true or false"},
        {R"({"op":"deleteLayer","item":"Main Comp","layer":99})",
         "\"layer\" must be a layer's name or 1-based index"},
        {R"({"op":"panel","show":"yes"})", "\"show\" must be true or false"},
        {R"({"op":"fail","times":2})", "\"call\" is required"},
    };
    // The whole state as text: comparing it again after the loop shows that no refused request
    // left a trace, whichever part it aimed at.
    std::string before = hostsim.request(R"({"op":"state"})");
    // All cases go to the same process, so each one also shows that the refusals before it left
    // the control channel working.
    for (const BadRequest& c : cases) {
        JsonValue answer = parsed(hostsim.request(c.line));
        EXPECT_FALSE(answer.find("ok")->boolean) << c.line;
        EXPECT_EQ(answer.find("error")->text, c.error) << c.line;
    }
    EXPECT_EQ(hostsim.request(R"({"op":"state"})"), before);
    hostsim.request(R"({"op":"quit"})");
    EXPECT_EQ(hostsim.waitForExit(), 0);
}

TEST(HostsimSession, AControlClientThatNeverReadsItsAnswersStallsNothing) {
    HostsimProcess hostsim;
    int idle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (hostsim.folder() / "control.sock").string();
    // The terminating NUL is not copied; it comes from the zeroed address, which requires a path
    // shorter than sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Far more answers than a socket buffer holds, none of them read.
    const std::string line = "{\"op\":\"state\"}\n";
    // MSG_DONTWAIT ends the loop once the socket buffer is full, where a blocking send could hang
    // the test. MSG_NOSIGNAL turns a connection closed by hostsim into an error instead of a
    // SIGPIPE. At 15 bytes a line, 4000 requests make up to 60,000 bytes.
    for (int i = 0; i < 4000; ++i)
        if (send(idle, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <= 0) break;
    // Sent while the idle client is still connected with its answers unread, which is the
    // situation under test.
    std::string answer = hostsim.request(R"({"op":"time","item":"Main Comp","seconds":2})");
    EXPECT_EQ(answer, R"({"ok":true})") << "the main loop goes on serving others";
    EXPECT_NE(hostsim.request(R"({"op":"state"})").find("\"time\":2"), std::string::npos);
    close(idle);
    hostsim.request(R"({"op":"quit"})");
    EXPECT_EQ(hostsim.waitForExit(), 0);
}

TEST(HostsimSession, APanelBuiltAnewOnEachShowKeepsItsCodeAndItsRefresh) {
    HostsimProcess hostsim;
    hostsim.request(R"({"op":"panel","show":true})");
    size_t shownAgain = 0;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(hostsim.request(R"({"op":"panel","show":false})"), R"({"ok":true})");
        // Taken while the panel is hidden, so text found from here on was logged by the last
        // showing and not by an earlier panel.
        shownAgain = hostsim.log().size();
        EXPECT_EQ(hostsim.request(R"({"op":"panel","show":true})"), R"({"ok":true})");
    }
    EXPECT_TRUE(eventually([&] {
        return hostsim.log().find("[LMV Panel] code ", shownAgain) != std::string::npos;
    })) << "the new panel shows a code";
    // The refresh timer is the new panel's: a phone arriving shows up in its list.
    int phone = lmv_test::connectTo(8254);
    ASSERT_GE(phone, 0);
    lmv_test::sendText(phone, "GET /stream?deviceName=Anna HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // From here to the join only EXPECT may be used: an ASSERT that returned early would destroy a
    // joinable std::thread, and that ends the whole test program.
    std::thread reader([phone] {  // a phone reads its frames, or it is dropped as too slow
        char chunk[65536];
        while (recv(phone, chunk, sizeof chunk, 0) > 0) {
        }
    });
    EXPECT_TRUE(eventually([&] {
        return hostsim.log().find("[LMV Panel] phones 1", shownAgain) != std::string::npos;
    })) << hostsim.log().substr(shownAgain);
    // Shutting the socket down makes the blocked recv return, which ends the reader. The
    // descriptor is closed only after the join, so its number cannot be reused while the thread
    // still reads from it.
    shutdown(phone, SHUT_RDWR);
    reader.join();
    lmv_test::closeFd(phone);
    hostsim.request(R"({"op":"quit"})");
    EXPECT_EQ(hostsim.waitForExit(), 0);
}

TEST(HostsimSession, AMalformedProjectFileIsRefused) {
    lmv_test::TempFolder folder;
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"{", "not a JSON object"},
        {R"({"items":[]})", "\"items\" must be a non-empty array"},
        {R"({"items":[{"type":"comp","name":"C","fps":0}]})", "\"fps\" must be a number from"},
        {R"({"items":[{"type":"comp","name":"C","layers":[{"type":"light","name":"L"}]}]})",
         "layer 1: unknown layer type \"light\""},
        {R"({"items":[{"type":"folder","name":"F"}],"active":"X"})",
         "\"active\" must name an item"},
    };
    for (const auto& c : cases) {
        std::string path = (folder / "project.json").string();
        lmv_test::writeFile(path, c.text);
        HostsimProcess hostsim({"--project", path}, false);
        // No quit is sent: hostsim has to end by itself. This wait also lets the next case rewrite
        // the same file without a process still using it.
        EXPECT_EQ(hostsim.waitForExit(), 2) << c.text;
        // Only a part is compared, as the fps message goes on after "from" with text this table
        // leaves out.
        EXPECT_TRUE(contains(hostsim.log(), c.message)) << c.text << "\n" << hostsim.log();
    }
}

TEST(HostsimSession, AProjectFileIsLoaded) {
    lmv_test::TempFolder folder;
    std::string path = (folder / "project.json").string();
    lmv_test::writeFile(path, R"({"active":"Shot","items":[
        {"type":"folder","name":"Assets"},
        {"type":"comp","name":"Shot","width":1280,"height":720,"fps":24,"duration":4,
         "layers":[{"type":"camera","name":"Cam","zoom":900},
                   {"type":"solid","name":"Wall","color":[1,0,0],"size":[400,300]}]}]})");
    HostsimProcess hostsim({"--project", path});
    JsonValue state = parsed(hostsim.request(R"({"op":"state"})"));
    EXPECT_EQ(state.find("activeItem")->text, "Shot");
    // Items keep the file's order: index 0 is the Assets folder and index 1 is Shot.
    const JsonValue& shot = state.find("items")->elements.at(1);
    EXPECT_EQ(shot.find("fps")->number, 24);
    const auto& layers = shot.find("layers")->elements;
    // Guards the indexing of layers below.
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].find("name")->text, "Cam") << "listed top first";
    EXPECT_EQ(layers[0].find("streams")->find("zoom")->find("value")->elements[0].number, 900);
    hostsim.request(R"({"op":"quit"})");
    EXPECT_EQ(hostsim.waitForExit(), 0);
}

}  // namespace

namespace {

// A tool's changes, made in one undo group by a script, come off with one undo, as a user's
// Edit > Undo takes them off in the host.
TEST(HostsimSession, AScriptsUndoGroupIsUndoneThroughTheControlChannel) {
    HostsimProcess hostsim;
    // The script is pasted into a JSON string without escaping, so it may hold single quotes but
    // no double quotes or backslashes. Its last expression, numKeys, becomes the result.
    std::string script =
        "var cam = app.project.activeItem.layer('Camera 1');"
        "app.beginUndoGroup('Dolly In');"
        "cam.transform.position.setValueAtTime(0, [960, 540, -2000]);"
        "cam.transform.position.setValueAtTime(1, [960, 540, -1000]);"
        "app.endUndoGroup(); cam.transform.position.numKeys";
    EXPECT_EQ(hostsim.request(R"({"op":"script","source":")" + script + "\"}"),
              R"({"ok":true,"result":"2"})");
    JsonValue state = parsed(hostsim.request(R"({"op":"state"})"));
    ASSERT_TRUE(state.find("undo"));
    // Two keyframes were set but one entry is listed, since both calls lie between beginUndoGroup
    // and endUndoGroup.
    ASSERT_EQ(state.find("undo")->elements.size(), 1u);
    EXPECT_EQ(state.find("undo")->elements[0].text, "Dolly In");

    EXPECT_EQ(hostsim.request(R"({"op":"undo"})"), R"({"ok":true,"undone":"Dolly In"})");
    EXPECT_EQ(
        hostsim.request(
            R"({"op":"script","source":"app.project.activeItem.layer('Camera 1').transform.position.numKeys"})"),
        R"({"ok":true,"result":"0"})");
    // The group was the only entry, so a second undo has nothing left to take.
    EXPECT_TRUE(contains(hostsim.request(R"({"op":"undo"})"), "nothing to undo"));
    EXPECT_EQ(hostsim.request(R"({"op":"quit"})"), R"({"ok":true})");
    EXPECT_EQ(hostsim.waitForExit(), 0);
}

}  // namespace
