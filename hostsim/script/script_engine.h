// Script execution for AEGP_ExecuteScript: one JavaScript engine for the life of hostsim, so
// that what one script defines is there for the next, as in the host.
#pragma once

#include <string>

namespace hostsim {

// How long a script may run before it is stopped with an error, and how much longer one
// that catches that error may go on before it is cut off for good.
inline constexpr double kScriptTimeLimitSeconds = 2.0;
inline constexpr double kScriptGraceSeconds = 1.0;

struct ScriptOutcome {
    bool ok = false;
    std::string text;  // the result, or the error, in the script's encoding
};

// Runs a script over the project. `systemCodePage`: the script and the texts that come back
// are Windows-1252, not UTF-8.
ScriptOutcome runScript(const std::string& script, bool systemCodePage);

// A fresh hostsim's engine: what earlier scripts defined is gone (with resetHostForTesting).
void resetScriptEngineForTesting();

}  // namespace hostsim
