/*
 * Resolves the per-user folders from the environment and supplies the fixed fallback folder and
 * separator. environmentValue turns an unset variable into empty text, so unset and empty ones
 * alike fall through to the next candidate.
 */
#include <cstdlib>

#include "platform/folders.h"

namespace lmv_platform {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

namespace {

std::string firstFolder(const char* primary, const char* xdg, const char* homeSubfolder) {
    // The first two candidates are returned as they stand; only HOME gets a subfolder, so /home/u
    // with "/.cache" gives /home/u/.cache.
    if (std::string value = environmentValue(primary); !value.empty()) return value;
    if (std::string value = environmentValue(xdg); !value.empty()) return value;
    if (std::string home = environmentValue("HOME"); !home.empty()) return home + homeSubfolder;
    return {};
}

}  // namespace

std::string appDataFolder() {
    return firstFolder("APPDATA", "XDG_CONFIG_HOME", "/.config");
}

std::string localDataFolder() {
    return firstFolder("LOCALAPPDATA", "XDG_CACHE_HOME", "/.cache");
}

std::string fallbackTempFolder() {
    return "/tmp";
}

char folderSeparator() {
    return '/';
}

}  // namespace lmv_platform
