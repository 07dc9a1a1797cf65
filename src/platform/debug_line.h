// Where diagnostic lines go: the debugger output on Windows (mirrored to standard error, so
// a console or a host tapping it sees them too), standard error elsewhere.
#pragma once

namespace lmv_platform {

// Writes the text, then a separate line break.
void writeDebugLine(const char* text);

}  // namespace lmv_platform
