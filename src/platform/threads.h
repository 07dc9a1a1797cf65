// Worker threads, with a switch that makes their creation fail so callers' failure
// paths can be tested.
#pragma once

#include <functional>
#include <thread>

namespace lmv_platform {

// Runs `work` on a new detached thread; false (and `work` dropped) when none can be made.
bool startDetachedThread(std::function<void()> work);
// Runs `work` on a new thread that the caller joins; false when none can be made.
bool startThread(std::thread* thread, std::function<void()> work);

void setThreadStartFailsForTesting(bool fails);

}  // namespace lmv_platform
