// Numbers as text for scripts, JSON and answers. std::to_chars never consults the locale, and
// with a precision it rounds as printf does, so in the "C" locale the bytes are printf's.
#include <charconv>
#include <string>

#include "platform/numbers.h"

namespace lmv_platform {

namespace {

std::string toText(double value, std::chars_format format, int precision) {
    char text[512];  // the largest double in fixed notation with a few decimals fits
    auto [end, error] = std::to_chars(text, text + sizeof text, value, format, precision);
    if (error != std::errc()) return "0";
    return std::string(text, end);
}

}  // namespace

std::string classicFixed(double value, int decimals) {
    return toText(value, std::chars_format::fixed, decimals);
}

std::string classicGeneral(double value, int precision) {
    return toText(value, std::chars_format::general, precision);
}

}  // namespace lmv_platform
