// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <cstring>
#include <utility>

#include "platform/com.h"

namespace lmv_platform {

namespace {
std::function<void(const std::u16string&)> testBrowser;
}  // namespace

void setBrowserForTesting(std::function<void(const std::u16string&)> browser) {
    testBrowser = std::move(browser);
}

void initComForThisThread() {
    // No matching uninitialise: the apartment lives as long as the host's thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void freeComText(void* text) {
    CoTaskMemFree(text);
}

char16_t* copyToComText(const std::u16string& text) {
    size_t bytes = (text.size() + 1) * sizeof(char16_t);
    auto* copy = static_cast<char16_t*>(CoTaskMemAlloc(bytes));
    if (copy) std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

bool openInBrowser(const std::u16string& url) {
    if (testBrowser) {
        testBrowser(url);
        return true;
    }
    auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(url.c_str()), nullptr,
                      nullptr, SW_SHOWNORMAL));
    return result > 32;  // the shell's own success rule
}

}  // namespace lmv_platform
