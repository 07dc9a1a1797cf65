/*
 * COM set-up and browser opening do nothing here; text is released with free, so it must come from
 * malloc.
 */
#include "platform/com.h"

#include <cstdlib>

namespace lmv_platform {

void initComForThisThread() {}

void freeComText(void* text) {
    std::free(text);
}

bool openInBrowser(const std::u16string&) {
    return false;
}

}  // namespace lmv_platform
