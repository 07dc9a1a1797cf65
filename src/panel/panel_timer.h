// The panel's periodic refresh. On Windows it is the window's timer; without a window system
// the host's idle calls stand in for the timer messages (both run on the host's main thread).
#pragma once

#include <functional>

namespace lmv_panel {

void startTimer(int id, int periodMs, std::function<void()> callback);
void stopTimer(int id);
// Runs the callbacks whose time has come; called from the idle hook.
void runDueTimers();

}  // namespace lmv_panel
