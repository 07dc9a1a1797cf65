// UTF-8 and UTF-16 with the system's conversions.
#include <windows.h>

#include "platform/utf.h"

namespace lmv_platform {

// Converts in two calls, the first to measure and the second to fill. The length is passed
// explicitly, so no terminator is counted: the two bytes of "é" give n = 1. Invalid bytes become
// U+FFFD, since no flag asks for failure.
std::u16string utf8ToUtf16(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    // The conversion call treats a zero length as an error.
    if (text.empty()) return {};
    // On Windows wchar_t is 16 bits wide, the same as char16_t.
    auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

}  // namespace lmv_platform
