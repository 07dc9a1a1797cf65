// Where the web tools' files are: the resources folder shipped beside the plug-in, the host
// script in it, and the per-user folder the web view keeps its profile in.
#include <string>

#include "platform/com.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/utf.h"
#include "web_tools/web_tools_state.h"

namespace lmv_web_tools {

namespace {

constexpr char kResourcesName[] = "Lumivane_Resources";
// A host script is a few hundred kilobytes at most; anything past this is not ours.
constexpr size_t kHostScriptLimit = 64u << 20;
// A longer LOCALAPPDATA would leave no room for our folders under the system's path limit.
constexpr size_t kLongestLocalData = 259;

std::string resourcesOverride;

void anchor() {}

}  // namespace

std::string ResourcesFolder() {
    if (!resourcesOverride.empty()) return resourcesOverride;
    return lmv_platform::pathToUtf8(lmv_platform::pathFromUtf8(lmv_platform::moduleFolderOf(
                                        reinterpret_cast<const void*>(&anchor))) /
                                    kResourcesName);
}

void setResourcesFolderForTesting(const std::string& folder) {
    resourcesOverride = folder;
}

std::string ReadTextFile(const std::string& path) {
    std::string text;
    if (lmv_platform::readWholeFile(lmv_platform::pathFromUtf8(path), kHostScriptLimit, &text) !=
        lmv_platform::ReadStatus::Ok)
        return {};
    // An editor may have put a byte-order mark first; the host's script engine would read
    // it as text.
    if (text.size() > 2 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

std::u16string webViewDataFolder() {
    std::u16string base = lmv_platform::utf8ToUtf16(lmv_platform::environmentValue("LOCALAPPDATA"));
    if (base.empty() || base.size() > kLongestLocalData)
        base = lmv_platform::utf8ToUtf16(lmv_platform::fallbackTempFolder());
    char16_t separator = static_cast<char16_t>(lmv_platform::folderSeparator());
    for (const char16_t* name : {u"Tarsel", u"Lumivane", u"WebView2"}) {
        base += separator;
        base += name;
    }
    return base;
}

std::u16string takeRuntimeText(lmv_webview2::WideChar* text) {
    if (!text) return {};
    std::u16string copy(reinterpret_cast<const char16_t*>(text));
    lmv_platform::freeComText(text);
    return copy;
}

}  // namespace lmv_web_tools
