// The web tools' start: the page and its host script beside the plug-in, the WebView2
// loader shipped with them, and the runtime it needs. Until the web view itself is hosted,
// a start that passes these checks still ends in the "couldn't start" message, so the panel
// works in its native mode and switches the server on.
#include "panel/webui_bridge.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com.h"
#include "platform/dynamic_library.h"
#include "platform/log.h"
#include "platform/utf.h"

namespace lmv_webui {

namespace {

constexpr char kResourcesName[] = "Lumivane_Resources";
constexpr char16_t kFilesMissing[] =
    u"The camera tools' files are missing next to the plug-in. Reinstall Lumivane.";
constexpr char16_t kLoaderMissing[] =
    u"WebView2Loader.dll is missing next to the plug-in. Reinstall Lumivane.";
constexpr char16_t kRuntimeMissing[] =
    u"Camera Moves, Path and Stabilizer need the Microsoft Edge WebView2 Runtime. Click here to "
    u"get it (free, from Microsoft), then restart After Effects.";
// E_NOTIMPL: this build does not host the web view yet.
constexpr unsigned kNotHosted = 0x80004001u;

// The loader's version query: an HRESULT, the version text in UTF-16 (x64 has one calling
// convention).
using VersionQuery = int32_t (*)(const char16_t* browserFolder, char16_t** version);

struct WebTools {
    AegpWindow parent = nullptr;
    std::string uiFolder;
    std::string hostScript;
};
WebTools tools;
// Loaded once and kept for the life of the process, as the runtime expects.
lmv_platform::DynamicLibrary* loader = nullptr;

void anchor() {}

// The file's text, without the UTF-8 byte-order mark an editor may have put first.
std::string readTextFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
    return content;
}

std::u16string couldNotStart(unsigned code) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "The camera tools couldn't start (WebView2 error 0x%08X). Restart After "
                  "Effects to try again.",
                  code);
    return lmv_platform::utf8ToUtf16(text);
}

}  // namespace

std::string ResourcesFolder() {
    return lmv_platform::pathToUtf8(lmv_platform::pathFromUtf8(lmv_platform::moduleFolderOf(
                                        reinterpret_cast<const void*>(&anchor))) /
                                    kResourcesName);
}

bool Attach(AegpWindow parent, Completion done, std::u16string& error) {
    Detach();
    tools.parent = parent;
    std::filesystem::path folder = lmv_platform::pathFromUtf8(ResourcesFolder());
    std::filesystem::path ui = folder / "ui";
    tools.uiFolder = lmv_platform::pathToUtf8(ui);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ui / "index.html", ec)) {
        error = kFilesMissing;
        logUiLine("[LMV UI] no UI at %s", tools.uiFolder.c_str());
        return false;
    }
    tools.hostScript = readTextFile(folder / "jsx" / "hostscript.jsx");
    if (!loader) {
        auto library = std::make_unique<lmv_platform::DynamicLibrary>();
        if (!library->open(lmv_platform::pathToUtf8(folder / "WebView2Loader.dll"), nullptr)) {
            error = kLoaderMissing;
            return false;
        }
        loader = library.release();
    }
    if (!loader->symbol("CreateCoreWebView2EnvironmentWithOptions")) {
        error = kLoaderMissing;
        return false;
    }
    if (auto version = reinterpret_cast<VersionQuery>(
            loader->symbol("GetAvailableCoreWebView2BrowserVersionString"))) {
        char16_t* text = nullptr;
        int32_t hr = version(nullptr, &text);
        if (hr < 0 || !text) {
            error = kRuntimeMissing;
            return false;
        }
        std::u16string wide(text);
        logUiLine("[LMV UI] WebView2 runtime %s", lmv_platform::utf16ToUtf8(wide).c_str());
        lmv_platform::freeComText(text);
    }
    // The environment, controller and bridge come with the web view's hosting; without
    // them the start ends here, at once, and the panel goes native.
    (void)done;  // never called: this start ends at once
    error = couldNotStart(kNotHosted);
    return false;
}

void Detach() {
    tools.parent = nullptr;
}

void ResizeToParent() {}

void OpenExternal(const std::u16string& url) {
    if (url.starts_with(u"https://") || url.starts_with(u"http://"))
        lmv_platform::openInBrowser(url);
}

void PumpPending() {}

}  // namespace lmv_webui
