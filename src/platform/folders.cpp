/*
 * Picks the per-user folders from environment variables, read afresh on each call. Both public
 * functions share one search, in which a variable that is set but empty counts as unset. The
 * folder found is not checked for existence.
 */
#include "platform/folders.h"

#include <cstdlib>

namespace lmv_platform {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string firstFolder(const char* primary, const char* xdg, const char* homeSubfolder) {
    if (std::string value = environment(primary); !value.empty()) return value;
    if (std::string value = environment(xdg); !value.empty()) return value;
    // With only HOME=/home/u set, appDataFolder returns /home/u/.config.
    if (std::string home = environment("HOME"); !home.empty()) return home + homeSubfolder;
    return {};
}

}  // namespace

std::string appDataFolder() {
    return firstFolder("APPDATA", "XDG_CONFIG_HOME", "/.config");
}

std::string localDataFolder() {
    return firstFolder("LOCALAPPDATA", "XDG_CACHE_HOME", "/.cache");
}

}  // namespace lmv_platform
