// Numbers read in the C locale whatever the user's locale says.
#include <locale.h>
#include <stdlib.h>

#include <string>

#include "platform/numbers.h"

namespace lmv_platform {

double classicStrtod(std::string_view text) {
    // Built once, never freed: it lives as long as the process.
    static const _locale_t classic = _create_locale(LC_ALL, "C");
    std::string terminated(text);
    if (!classic) return std::strtod(terminated.c_str(), nullptr);
    return _strtod_l(terminated.c_str(), nullptr, classic);
}

}  // namespace lmv_platform
