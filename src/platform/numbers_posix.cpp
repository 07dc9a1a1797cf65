#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/numbers.h"

namespace lmv_platform {

double classicStrtod(std::string_view text) {
    // Built once, never freed: it lives as long as the process.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::string terminated(text);
    if (!classic) return std::strtod(terminated.c_str(), nullptr);
    return strtod_l(terminated.c_str(), nullptr, classic);
}

}  // namespace lmv_platform
