// The per-user folders where the plug-in keeps its state.
#pragma once

#include <string>

namespace lmv_platform {

// Per-user application data (roaming): APPDATA when set, else XDG_CONFIG_HOME, else
// $HOME/.config. Empty when none of these is set.
std::string appDataFolder();

// Per-user local data (caches, the web view's profile): LOCALAPPDATA when set, else
// XDG_CACHE_HOME, else $HOME/.cache. Empty when none of these is set.
std::string localDataFolder();

// One environment variable's value in UTF-8; empty when it is unset.
std::string environmentValue(const char* name);

// The folder that stands in when a per-user folder cannot be used ("C:\Temp" on Windows).
std::string fallbackTempFolder();

// The separator the system writes between folder names.
char folderSeparator();

}  // namespace lmv_platform
