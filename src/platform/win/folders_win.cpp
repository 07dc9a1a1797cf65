// The per-user folders, from the environment as Windows sets it.
#include <windows.h>

#include <string>

#include "platform/folders.h"
#include "platform/utf.h"

namespace lmv_platform {

namespace {

std::string environment(const wchar_t* name) {
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(name, buffer, sizeof buffer / sizeof buffer[0]);
    if (n == 0 || n >= sizeof buffer / sizeof buffer[0]) return {};
    return utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(buffer), n));
}

}  // namespace

std::string appDataFolder() {
    return environment(L"APPDATA");
}

std::string localDataFolder() {
    return environment(L"LOCALAPPDATA");
}

}  // namespace lmv_platform
