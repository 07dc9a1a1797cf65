// The web tools' start checks. The page needs the WebView2 runtime through its loader,
// which only the Windows build can load; everywhere else the start fails at the loader step
// with the message a user without the loader sees, and the panel works in its native mode.
#include "panel/webui_bridge.h"

#include <filesystem>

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

void anchor() {}

}  // namespace

std::string ResourcesFolder() {
    return (std::filesystem::path(
                lmv_platform::moduleFolderOf(reinterpret_cast<const void*>(&anchor))) /
            kResourcesName)
        .string();
}

bool Attach(AegpWindow, Completion, std::u16string& error) {
    std::filesystem::path folder = ResourcesFolder();
    std::filesystem::path ui = folder / "ui";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ui / "index.html", ec)) {
        error = kFilesMissing;
        logUiLine("[LMV UI] no UI at %s", ui.string().c_str());
        return false;
    }
    // No WebView2 loader can run on this system.
    error = kLoaderMissing;
    return false;
}

void Detach() {}

void ResizeToParent() {}

void OpenExternal(const std::u16string&) {}

void PumpPending() {}

}  // namespace lmv_webui
