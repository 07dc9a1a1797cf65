// The web tools' one instance per process, shared by their start (start.cpp), their
// filters and the bridge. Main thread only: the panel calls in, and WebView2 delivers every
// completion and event on the thread that created the environment.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "web_tools/web_tools.h"
#include "web_tools/webview2_interfaces.h"

namespace lmv_web_tools {

// A script the page asked the host to run, waiting for the idle pump.
struct EvalJob {
    int64_t id = 0;
    std::string script;  // UTF-8
};

struct WebTools {
    AegpWindow parent = nullptr;
    lmv_webview2::CoreWebView2* webView = nullptr;   // owned reference
    lmv_webview2::Controller* controller = nullptr;  // owned reference
    std::u16string uiFolder;
    std::string hostScript;  // UTF-8 ExtendScript; empty when the file is missing
    // Bumped by every Attach and Detach: a completion made under an older value is stale.
    int attachGeneration = 0;
    Completion completionCallback;  // called at most once, then emptied
    std::deque<EvalJob> pendingJobs;
    // The page we navigated to, and whether it is served under the virtual host (or, with a
    // runtime too old for the mapping, opened from its file).
    std::u16string pageAddress;
    bool pageMapped = false;
    // Each handler we added, removed by its token when the web view goes.
    bool handlersAdded = false;
    lmv_webview2::EventToken messageToken{}, navigationToken{}, newWindowToken{};
};

WebTools& webTools();

// The name the page's folder is served under; ".example" is reserved, so it can never be a
// real site.
inline constexpr char16_t kVirtualHostName[] = u"lumivane-tools.example";

// The per-user folder the web view keeps its profile in.
std::u16string webViewDataFolder();

// The navigation and new-window filters: the page stays on its own files, links leave for
// the user's browser, and no window of the runtime's own ever opens.
void filterNavigation(lmv_webview2::NavigationStartingArgs& args);
void filterNewWindow(lmv_webview2::NewWindowRequestedArgs& args);

// Whether the document a web message came from is the camera tools page we loaded.
bool isOwnPage(const std::u16string& source);

// The web-message handler's work: the page's message as its JSON text.
void OnWebMessage(const std::u16string& json);

// Posts {"id":N,"res":S} to the page; nothing without a web view or for an id of 0 or less.
void PostReply(int64_t id, const std::string& utf8Text);

// Text the runtime gave us, freed the component system's way; empty for null.
std::u16string takeRuntimeText(lmv_webview2::WideChar* text);

inline const lmv_webview2::WideChar* wide(const char16_t* text) {
    return reinterpret_cast<const lmv_webview2::WideChar*>(text);
}
inline const lmv_webview2::WideChar* wide(const std::u16string& text) {
    return wide(text.c_str());
}

}  // namespace lmv_web_tools
