// Script texts at the edges of the engine: the host takes a script in the system's code page
// (Windows-1252 here) or UTF-8, and gives its result back in the same form.
#pragma once

#include <string>
#include <string_view>

namespace hostsim {

// Windows-1252 bytes as UTF-8. The five bytes the code page leaves undefined keep their
// C1 control code points, as the system's conversion does.
std::string windows1252ToUtf8(std::string_view text);

// The engine's string bytes (UTF-8 that may carry surrogate halves, CESU-8 style) as proper
// UTF-8: pairs are joined; a lone half or a broken sequence becomes U+FFFD.
std::string engineToUtf8(std::string_view text);

// UTF-8 as the engine's strings: a character outside the Basic Multilingual Plane becomes
// its two UTF-16 surrogate halves, each as a three-byte sequence, so that a script counts and
// indexes it as the host's engine does (two units: "\u{1F600}".length is 2 there).
std::string utf8ToEngine(std::string_view text);

// UTF-8 as Windows-1252; characters the code page lacks become '?', as the system's
// conversion writes them.
std::string utf8ToWindows1252(std::string_view text);

}  // namespace hostsim
