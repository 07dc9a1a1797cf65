// Script execution for AEGP_ExecuteScript.
#pragma once

#include <string>

namespace hostsim {

struct ScriptOutcome {
    bool ok = false;
    std::u16string text;  // the result, or the error
};

// Runs a script over the project; `systemCodePage` says the text is Windows-1252, not UTF-8.
ScriptOutcome runScript(const std::string& script, bool systemCodePage);

}  // namespace hostsim
