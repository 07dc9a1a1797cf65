// Watching the diagnostic lines this process writes, as a debugger watches a plug-in's
// output. hostsim uses it to report what the plug-in's services do.
#pragma once

#include <functional>
#include <string_view>

namespace lmv_platform {

// From now on every line written to the diagnostic output still appears there and is also
// passed to `watcher`, on a thread of its own. False when the output cannot be tapped.
bool tapDebugOutput(std::function<void(std::string_view line)> watcher);
// Ends the tap; lines written before are all delivered first.
void untapDebugOutput();

}  // namespace lmv_platform
