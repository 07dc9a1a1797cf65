/*
 * Writes each line to the debugger and to standard error, flushing the latter at once.
 */
#include <windows.h>

#include <cstdio>

#include "platform/debug_line.h"

namespace lmv_platform {

void writeDebugLine(const char* text) {
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
    std::fputs(text, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

}  // namespace lmv_platform
