#include <cstdio>

#include "platform/debug_line.h"

namespace lmv_platform {

void writeDebugLine(const char* text) {
    // Two writes, as the debugger stream gets them: the message, then its line break.
    std::fputs(text, stderr);
    std::fputs("\n", stderr);
}

}  // namespace lmv_platform
