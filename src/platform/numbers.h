// Number conversion that ignores the process locale: a host may switch the C locale to one
// whose decimal point is a comma, and our texts always use '.'.
#pragma once

#include <string>
#include <string_view>

namespace lmv_platform {

// strtod in the classic "C" locale: the longest convertible prefix, 0.0 when there is none.
double classicStrtod(std::string_view text);

// printf's "%.*f" and "%.*g" in the classic "C" locale, whatever the process's locale is.
std::string classicFixed(double value, int decimals);
std::string classicGeneral(double value, int precision);

}  // namespace lmv_platform
