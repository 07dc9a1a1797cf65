// hostsim: a stand-in for the host application. Loads a plug-in file the way the host does
// (property list first, then the entry point), keeps its hooks, and runs a main loop that
// calls the idle hook, updates menus, and serves the control channel, until Ctrl-C, SIGTERM
// or a quit request; then the death hook, and a report of anything left unreleased.
//
// Exit status: 0; 2 for a plug-in, project or option that cannot be used; 3 when the plug-in
// left suites or handles unreleased.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "hostsim/control_channel.h"
#include "hostsim/host.h"
#include "hostsim/page_access.h"
#include "hostsim/panel_window.h"
#include "hostsim/playback.h"
#include "hostsim/plugin_file.h"
#include "hostsim/status_lines.h"
#include "platform/debug_output.h"
#include "platform/dynamic_library.h"
#include "platform/process.h"

using namespace hostsim;

namespace {

constexpr int32_t kHostMajor = 1, kHostMinor = 9;
constexpr AegpPluginId kPluginId = 7;
// Idle calls come at least this far apart when the plug-in asks for "as soon as possible"
// (a host's event loop does not spin), and at most kLongestIdleMs apart otherwise.
constexpr int kShortestIdleMs = 4;
constexpr int kLongestIdleMs = 100;
// The host updates its menus about this often (and after every user action).
constexpr int kMenuUpdateMs = 250;
// How often the terminal looks at the code the panel shows (a page request waits out its
// answer with idle calls, so not more often than a person would glance at it).
constexpr int kCodeLookMs = 1000;

std::atomic<bool> stopRequested{false};
std::mutex printLock;

void onSignal(int) {
    stopRequested = true;
}

void status(const std::string& text) {
    std::lock_guard guard(printLock);
    std::printf("hostsim: %s\n", text.c_str());
    std::fflush(stdout);
}

StatusLines statusLines;  // guarded by printLock
std::string printedCode;  // main thread only

// The pairing code a user sees in the panel, on the terminal when it changes. `shown` is the
// panel's text ("4 2 0 7"); anything but four digits (no code, the server off) says nothing.
void noteShownCode(std::string_view shown) {
    std::string digits;
    for (char c : shown)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.size() != 4 || digits == printedCode) return;
    printedCode = digits;
    status("pairing code " + digits);
}

// The plug-in's diagnostic lines, as the terminal's lines a person reads (the plug-in's log
// keeps them all). The panel without windows writes its code as a line: that is its screen.
void watchPluginOutput(std::string_view line) {
    constexpr std::string_view kCode = "[LMV Panel] code ";
    if (line.starts_with(kCode)) {
        noteShownCode(line.substr(kCode.size()));
        return;
    }
    std::lock_guard guard(printLock);
    if (std::optional<std::string> text = statusLines.translate(line)) {
        std::printf("hostsim: %s\n", text->c_str());
        std::fflush(stdout);
    }
}

// The code the panel's window or page shows, looked at now and then as a user glances at it.
void lookAtShownCode() {
    std::string shown = panelShownCode();
    if (shown.empty()) shown = pageShownCode();
    if (!shown.empty()) noteShownCode(shown);
}

void usage(std::FILE* to) {
    std::fprintf(
        to,
        "usage: hostsim [--plugin FILE] [--project FILE] [--control SOCKET]\n"
        "               [--show-panel] [--web-runtime FILE] [--fail CALL[:TIMES]]...\n"
        "  --plugin FILE    the plug-in to load (default: " LMV_PLUGIN_FILE_NAME
        " beside hostsim)\n"
        "  --project FILE   a project described in JSON (default: the demo project)\n"
        "  --control SOCKET serve the control channel on this local socket path, or on\n"
        "                   127.0.0.1:PORT when given as tcp:PORT\n"
        "  --show-panel     open the plug-in's panel at start, as a saved workspace does\n"
        "  --web-runtime FILE  put this web view runtime (ours, over Chromium) into the\n"
        "                   resources beside the plug-in before loading it\n"
        "  --fail CALL      make the next TIMES (default 1) calls of a host operation fail\n"
        "  --help           this text\n");
}

struct Options {
    std::string plugin, project, control, webRuntime;
    bool showPanel = false;
    bool help = false;
};

bool parseOptions(const std::vector<std::string>& argv, Options* options) {
    const int argc = static_cast<int>(argv.size());
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        if (arg == "--plugin") {
            if (!value(&options->plugin)) return false;
        } else if (arg == "--project") {
            if (!value(&options->project)) return false;
        } else if (arg == "--control") {
            if (!value(&options->control)) return false;
        } else if (arg == "--web-runtime") {
            if (!value(&options->webRuntime)) return false;
        } else if (arg == "--show-panel") {
            options->showPanel = true;
        } else if (arg == "--fail") {
            std::string spec;
            if (!value(&spec)) return false;
            size_t colon = spec.find(':');
            int times = colon == std::string::npos ? 1 : std::atoi(spec.c_str() + colon + 1);
            if (times <= 0) return false;
            host().faults[spec.substr(0, colon)] = times;
        } else if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else {
            std::fprintf(stderr, "hostsim: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

// The report at exit; true when nothing was left.
bool reportLeftovers() {
    Host& h = host();
    std::string left;
    for (const auto& [name, count] : h.suitesHeld)
        left += " " + std::to_string(count) + " x \"" + name + "\";";
    if (int n = h.liveMemory()) left += " " + std::to_string(n) + " memory handle(s);";
    if (int n = h.liveStreams()) left += " " + std::to_string(n) + " stream handle(s);";
    if (int n = h.liveRenderHandles())
        left += " " + std::to_string(n) + " render option(s) or frame receipt(s);";
    if (left.empty()) {
        status("exit: every suite and handle was released");
        return true;
    }
    status("exit: the plug-in left unreleased:" + left);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(lmv_platform::programArguments(argc, argv), &options)) {
        usage(stderr);
        return 2;
    }
    if (options.help) {
        usage(stdout);
        return 0;
    }
    if (options.plugin.empty())
        options.plugin =
            lmv_platform::moduleFolderOf(reinterpret_cast<const void*>(&reportLeftovers)) +
            "/" LMV_PLUGIN_FILE_NAME;

    Host& h = host();
    std::string problem;
    if (options.project.empty()) {
        buildDemoProject(h.project);
    } else {
        if (!loadProjectFile(options.project, h.project, &problem)) {
            std::fprintf(stderr, "hostsim: cannot use the project %s\n", problem.c_str());
            return 2;
        }
    }

    if (!options.webRuntime.empty() &&
        !installWebRuntime(options.webRuntime, options.plugin, &problem)) {
        std::fprintf(stderr, "hostsim: cannot put the web runtime beside the plug-in: %s\n",
                     problem.c_str());
        return 2;
    }
    setWebRuntimeFolder(options.plugin);

    std::vector<uint8_t> pipl;
    PluginProperties properties;
    if (!readPluginProperties(options.plugin, &pipl, &problem) ||
        !parsePluginProperties(pipl, &properties, &problem)) {
        std::fprintf(stderr, "hostsim: %s is not a plug-in: %s\n", options.plugin.c_str(),
                     problem.c_str());
        return 2;
    }
    lmv_platform::DynamicLibrary library;
    if (!library.open(options.plugin, &problem)) {
        std::fprintf(stderr, "hostsim: cannot load %s: %s\n", options.plugin.c_str(),
                     problem.c_str());
        return 2;
    }
    auto entry = reinterpret_cast<AegpEntryPoint>(library.symbol(properties.entryPoint));
    if (!entry) {
        std::fprintf(stderr, "hostsim: %s does not export its entry point %s\n",
                     options.plugin.c_str(), properties.entryPoint.c_str());
        return 2;
    }
    ControlChannel control;
    if (!options.control.empty() && !control.open(options.control)) {
        std::fprintf(stderr, "hostsim: cannot listen on %s\n", options.control.c_str());
        return 2;
    }
    lmv_platform::useUtf8Console();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    lmv_platform::tapDebugOutput(watchPluginOutput);

    AegpErr entered = entry(h.basicSuite(), kHostMajor, kHostMinor, kPluginId, &h.globalRefcon);
    status("loaded " + properties.name + " (" + properties.category + ") from " + options.plugin);
    if (entered != kAegpNoError)
        status("the plug-in's entry point returned error " + std::to_string(entered));
    if (options.showPanel && h.showPanel(true)) h.updateMenus();

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto nextMenuUpdate = start;
    auto nextCodeLook = start;
    bool quit = false;
    std::vector<lmv_platform::SocketReadiness> waits;
    while (!quit && !stopRequested) {
        auto now = Clock::now();
        advancePlayback(std::chrono::duration<double>(now - start).count());
        int32_t maxSleep = kLongestIdleMs * 60 / 1000;
        // While the host makes no idle calls its message loop still runs; our runtime, which
        // delivers where there is no loop, is pumped in its place.
        if (h.idlePaused()) pumpPageRuntime();
        else h.callIdleHook(&maxSleep);
        if (now >= nextMenuUpdate) {
            h.updateMenus();
            nextMenuUpdate = now + std::chrono::milliseconds(kMenuUpdateMs);
        }
        if (now >= nextCodeLook && h.panelShown) {
            lookAtShownCode();
            nextCodeLook = Clock::now() + std::chrono::milliseconds(kCodeLookMs);
        }
        int waitMs = std::clamp(maxSleep * 1000 / 60, kShortestIdleMs, kLongestIdleMs);
        waits.clear();
        control.addWaits(&waits);
        lmv_platform::waitForSockets(waits.data(), waits.size(), waitMs);
        control.serve(waits, &quit);
        pumpWindowMessages();
    }

    if (h.deathHook) h.deathHook(h.globalRefcon, h.deathRefcon);
    destroyPanelWindow();
    bool clean = reportLeftovers();
    lmv_platform::untapDebugOutput();
    return clean ? 0 : 3;
}
