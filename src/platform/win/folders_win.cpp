// The per-user folders, from the environment as Windows sets it.
#include <windows.h>

#include <string>

#include "platform/folders.h"
#include "platform/utf.h"

namespace lmv_platform {

namespace {

// Gives UTF-8, and an empty string both for an unset variable and for one set to nothing.
std::string environment(const std::u16string& name16) {
    auto name = reinterpret_cast<const wchar_t*>(name16.c_str());
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(name, buffer, sizeof buffer / sizeof buffer[0]);
    // On success n leaves out the terminator; for a value too long it is the size needed,
    // terminator included, so n at or above the buffer size means nothing usable was written.
    if (n == 0 || n >= sizeof buffer / sizeof buffer[0]) return {};
    return utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(buffer), n));
}

}  // namespace

std::string appDataFolder() {
    return environment(u"APPDATA");
}

std::string localDataFolder() {
    return environment(u"LOCALAPPDATA");
}

std::string environmentValue(const char* name) {
    return environment(utf8ToUtf16(name));
}

std::string fallbackTempFolder() {
    return "C:\\Temp";
}

char folderSeparator() {
    return '\\';
}

}  // namespace lmv_platform
