// UTF-8 <-> UTF-16 at the edges where host and window text (UTF-16) meet our byte strings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lmv_platform {

// Invalid sequences become U+FFFD, as the system conversions do; nothing throws.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// A path from UTF-8 text, and its UTF-8 text. Windows reads a path's narrow text in the ANSI
// code page, so every path built from or shown as our text goes through these, never
// through path(std::string) or path.string().
std::filesystem::path pathFromUtf8(std::string_view text);
std::string pathToUtf8(const std::filesystem::path& path);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// Appends one code point in UTF-8 (1 to 4 bytes). Surrogate values get their 3-byte form,
// as a JSON reader must produce for a lone \uD800.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace lmv_platform
