// Detached worker threads, with a switch that makes their creation fail so callers' failure
// paths can be tested.
#pragma once

#include <functional>

namespace lmv_platform {

// Runs `work` on a new detached thread; false (and `work` dropped) when none can be made.
bool startDetachedThread(std::function<void()> work);

void setThreadStartFailsForTesting(bool fails);

}  // namespace lmv_platform
