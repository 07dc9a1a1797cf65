// The web tools' start and end: the start checks, then the environment, controller and web
// view through completion handlers, the web view's set-up, and one report to the panel.
//
// Main thread only. Completions carry the generation of the Attach that made them; Attach
// and Detach both move it on, so a completion from an earlier start never touches the
// current one (a late controller is closed instead).
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "platform/com.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/message_pump.h"
#include "platform/utf.h"
#include "platform/window.h"
#include "web_tools/bridge_script.h"
#include "web_tools/completion_handler.h"
#include "web_tools/web_tools_state.h"

namespace lmv_web_tools {

namespace {

using namespace lmv_webview2;

constexpr char16_t kFilesMissing[] =
    u"The camera tools' files are missing next to the plug-in. Reinstall Lumivane.";
constexpr char16_t kLoaderMissing[] =
    u"WebView2Loader.dll is missing next to the plug-in. Reinstall Lumivane.";
constexpr char16_t kRuntimeMissing[] =
    u"Camera Moves, Path and Stabilizer need the Microsoft Edge WebView2 Runtime. Click here to "
    u"get it (free, from Microsoft), then restart After Effects.";
// The panel's background, so the web view shows no white flash before the page paints.
constexpr Colour kPanelBackground{255, 41, 41, 41};

// Loaded once and kept for the life of the process: the runtime may still call into it. The
// library object is never destroyed (nor is it on the heap, where it would count as lost once
// the host unloads the plug-in), so no unload of ours closes the runtime.
lmv_platform::DynamicLibrary* loader = nullptr;

lmv_platform::DynamicLibrary& keptLibrary() {
    alignas(lmv_platform::DynamicLibrary) static unsigned char
        storage[sizeof(lmv_platform::DynamicLibrary)];
    static auto* library = new (storage) lmv_platform::DynamicLibrary;
    return *library;
}

std::u16string couldNotStart(HResult hr) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "The camera tools couldn't start (WebView2 error 0x%08X). Restart After "
                  "Effects to try again.",
                  static_cast<unsigned>(hr));
    return lmv_platform::utf8ToUtf16(text);
}

// The one place the panel hears the outcome, so it hears it at most once per Attach.
void finish(bool ok, const std::u16string& message) {
    if (!ok)
        logUiLine("[LMV UI] web panel unavailable: %s", lmv_platform::utf16ToUtf8(message).c_str());
    Completion callback = std::move(webTools().completionCallback);
    webTools().completionCallback = nullptr;
    if (callback) callback(ok, message);
}

template <class Interface>
Interface* queryInterface(Unknown* object, const InterfaceId& id) {
    void* found = nullptr;
    if (failed(object->QueryInterface(id, &found))) return nullptr;
    return static_cast<Interface*>(found);
}

void configureSettings(CoreWebView2* webView) {
    Settings* settings = nullptr;
    if (failed(webView->get_Settings(&settings)) || !settings) return;
    settings->put_IsStatusBarEnabled(0);
    settings->put_AreDevToolsEnabled(0);
    settings->put_AreDefaultContextMenusEnabled(0);
    settings->put_IsZoomControlEnabled(0);
    settings->put_IsWebMessageEnabled(1);
    settings->Release();
}

// Every event handler answers S_OK, whatever happened inside: the runtime has nothing to do
// with our errors.
// The page's messages: read only after their document proved to be the camera tools page.
void onMessage(WebMessageReceivedArgs& args) {
    WideChar* text = nullptr;
    std::u16string source;
    if (!failed(args.get_Source(&text)) && text) source = takeRuntimeText(text);
    if (!isOwnPage(source)) {
        // The address is the sender's to choose: a short, printable piece of it.
        std::string shown = lmv_platform::validUtf8(
            std::string_view(lmv_platform::utf16ToUtf8(source)).substr(0, 120));
        logUiLine("[LMV UI] web message dropped: it came from \"%s\", not the camera tools page",
                  shown.c_str());
        return;
    }
    WideChar* json = nullptr;
    if (!failed(args.get_WebMessageAsJson(&json)) && json) OnWebMessage(takeRuntimeText(json));
}

void registerEventHandlers(CoreWebView2* webView) {
    WebTools& tools = webTools();
    tools.handlersAdded = true;
    withHandler<WebMessageReceivedHandler, CoreWebView2*, WebMessageReceivedArgs*>(
        kWebMessageReceivedHandlerId,
        [](CoreWebView2*, WebMessageReceivedArgs* args) {
            if (args) onMessage(*args);
            return kOk;
        },
        [&](WebMessageReceivedHandler* h) {
            return webView->add_WebMessageReceived(h, &tools.messageToken);
        });
    withHandler<NavigationStartingHandler, CoreWebView2*, NavigationStartingArgs*>(
        kNavigationStartingHandlerId,
        [](CoreWebView2*, NavigationStartingArgs* args) {
            if (args) filterNavigation(*args);
            return kOk;
        },
        [&](NavigationStartingHandler* h) {
            return webView->add_NavigationStarting(h, &tools.navigationToken);
        });
    withHandler<NewWindowRequestedHandler, CoreWebView2*, NewWindowRequestedArgs*>(
        kNewWindowRequestedHandlerId,
        [](CoreWebView2*, NewWindowRequestedArgs* args) {
            if (args) filterNewWindow(*args);
            return kOk;
        },
        [&](NewWindowRequestedHandler* h) {
            return webView->add_NewWindowRequested(h, &tools.newWindowToken);
        });
}

// Every handler we added goes by its token before the web view is let go.
void removeEventHandlers(CoreWebView2* webView) {
    WebTools& tools = webTools();
    if (!tools.handlersAdded) return;
    tools.handlersAdded = false;
    webView->remove_WebMessageReceived(tools.messageToken);
    webView->remove_NavigationStarting(tools.navigationToken);
    webView->remove_NewWindowRequested(tools.newWindowToken);
}

void loadPage(CoreWebView2* webView) {
    WebTools& tools = webTools();
    bool mapped = false;
    if (auto* webView3 = queryInterface<CoreWebView2_3>(webView, kCoreWebView2_3Id)) {
        mapped = !failed(webView3->SetVirtualHostNameToFolderMapping(
            wide(kVirtualHostName), wide(tools.uiFolder), kHostResourceAccessDenyCors));
        webView3->Release();
    }
    std::u16string address;
    tools.pageMapped = mapped;
    if (mapped) {
        address = u"https://" + std::u16string(kVirtualHostName) + u"/index.html";
    } else {
        // A runtime too old for the mapping still opens the page from its file.
        address = u"file:///" + tools.uiFolder + u"\\index.html";
        for (char16_t& c : address)
            if (c == u'\\') c = u'/';
    }
    tools.pageAddress = address;
    webView->Navigate(wide(address));
}

void onController(Controller* controller) {
    WebTools& tools = webTools();
    controller->AddRef();
    tools.controller = controller;
    CoreWebView2* webView = nullptr;
    if (failed(controller->get_CoreWebView2(&webView)) || !webView) {
        finish(false, couldNotStart(kFail));
        return;
    }
    tools.webView = webView;
    if (auto* controller2 = queryInterface<Controller2>(controller, kController2Id)) {
        controller2->put_DefaultBackgroundColor(kPanelBackground);
        controller2->Release();
    }
    configureSettings(webView);
    ResizeToParent();
    controller->put_IsVisible(1);
    registerEventHandlers(webView);
    withHandler<AddScriptCompletedHandler, HResult, const WideChar*>(
        kAddScriptCompletedHandlerId, nullptr, [&](AddScriptCompletedHandler* h) {
            return webView->AddScriptToExecuteOnDocumentCreated(wide(bridgeScript()), h);
        });
    loadPage(webView);
    finish(true, {});
}

HResult controllerStep(int generation, HResult hr, Controller* controller) {
    if (generation != webTools().attachGeneration) {
        // A Detach came first: nothing may show this web view.
        if (controller) controller->Close();
        return kOk;
    }
    if (failed(hr) || !controller)
        finish(false, couldNotStart(hr));
    else
        onController(controller);
    return kOk;
}

HResult environmentStep(int generation, HResult hr, Environment* environment) {
    if (generation != webTools().attachGeneration) return kOk;
    if (failed(hr) || !environment) {
        finish(false, couldNotStart(hr));
        return kOk;
    }
    HResult created = withHandler<ControllerCompletedHandler, HResult, Controller*>(
        kControllerCompletedHandlerId,
        [generation](HResult result, Controller* controller) {
            return controllerStep(generation, result, controller);
        },
        [&](ControllerCompletedHandler* h) {
            return environment->CreateCoreWebView2Controller(webTools().parent, h);
        });
    if (failed(created)) finish(false, couldNotStart(created));
    return kOk;
}

// Steps 4 to 6 of the start: the loader beside the plug-in, and a runtime it can find.
bool loaderReady(const std::string& folder, std::u16string& error) {
    if (!loader) {
        lmv_platform::DynamicLibrary& library = keptLibrary();
        if (!library.open(
                lmv_platform::pathToUtf8(lmv_platform::pathFromUtf8(folder) / "WebView2Loader.dll"),
                nullptr)) {
            error = kLoaderMissing;
            return false;
        }
        loader = &library;
        // A runtime for a build without a message loop delivers from the host's idle call.
        if (void* pump = loader->symbol(kMessagePumpExport))
            lmv_platform::addMessagePump(reinterpret_cast<lmv_platform::MessagePump>(pump));
    }
    if (!loader->symbol(kCreateEnvironmentExport)) {
        error = kLoaderMissing;
        return false;
    }
    // A loader without the version query leaves the check to the environment's creation.
    if (auto version =
            reinterpret_cast<BrowserVersionFunction>(loader->symbol(kBrowserVersionExport))) {
        WideChar* text = nullptr;
        HResult hr = version(nullptr, &text);
        if (failed(hr) || !text) {
            if (text) lmv_platform::freeComText(text);
            error = kRuntimeMissing;
            return false;
        }
        logUiLine("[LMV UI] WebView2 runtime %s",
                  lmv_platform::utf16ToUtf8(takeRuntimeText(text)).c_str());
    }
    return true;
}

}  // namespace

WebTools& webTools() {
    static WebTools tools;
    return tools;
}

bool Attach(AegpWindow parent, Completion done, std::u16string& error) {
    Detach();
    WebTools& tools = webTools();
    tools.parent = parent;
    std::string folder = ResourcesFolder();
    std::string ui = lmv_platform::pathToUtf8(lmv_platform::pathFromUtf8(folder) / "ui");
    tools.uiFolder = lmv_platform::utf8ToUtf16(ui);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(lmv_platform::pathFromUtf8(ui) / "index.html", ec)) {
        error = kFilesMissing;
        logUiLine("[LMV UI] no UI at %s", ui.c_str());
        return false;
    }
    tools.hostScript = ReadTextFile(
        lmv_platform::pathToUtf8(lmv_platform::pathFromUtf8(folder) / "jsx" / "hostscript.jsx"));
    if (!loaderReady(folder, error)) return false;

    tools.completionCallback = std::move(done);
    int generation = ++tools.attachGeneration;
    std::u16string dataFolder = webViewDataFolder();
    // The runtime reports its own error when it cannot use the folder.
    lmv_platform::createPrivateDirectory(
        lmv_platform::pathFromUtf8(lmv_platform::utf16ToUtf8(dataFolder)));
    auto create =
        reinterpret_cast<CreateEnvironmentFunction>(loader->symbol(kCreateEnvironmentExport));
    HResult hr = withHandler<EnvironmentCompletedHandler, HResult, Environment*>(
        kEnvironmentCompletedHandlerId,
        [generation](HResult result, Environment* environment) {
            return environmentStep(generation, result, environment);
        },
        [&](EnvironmentCompletedHandler* h) {
            return create(nullptr, wide(dataFolder), nullptr, h);
        });
    if (failed(hr)) {
        tools.completionCallback = nullptr;
        error = hr == kFileNotFound ? std::u16string(kRuntimeMissing) : couldNotStart(hr);
        return false;
    }
    return true;
}

void Detach() {
    WebTools& tools = webTools();
    ++tools.attachGeneration;
    tools.completionCallback = nullptr;
    tools.pendingJobs.clear();
    tools.pageAddress.clear();
    if (tools.webView) {
        removeEventHandlers(tools.webView);
        tools.webView->Release();
    }
    tools.webView = nullptr;
    if (tools.controller) {
        tools.controller->Close();
        tools.controller->Release();
    }
    tools.controller = nullptr;
    tools.parent = nullptr;
}

void ResizeToParent() {
    WebTools& tools = webTools();
    int width = 0, height = 0;
    if (!tools.controller || !tools.parent ||
        !lmv_platform::windowClientSize(tools.parent, width, height))
        return;
    tools.controller->put_Bounds(Bounds{0, 0, width, height});
}

}  // namespace lmv_web_tools
