// This hostsim has no script engine yet: every script fails with the host's error form, so
// callers take their failure path.
#include "hostsim/scripting.h"

namespace hostsim {

ScriptOutcome runScript(const std::string&, bool) {
    return {false, u"Error: scripting is not available in this host"};
}

}  // namespace hostsim
