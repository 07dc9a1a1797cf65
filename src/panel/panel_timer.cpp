/*
 * Keeps a list of repeating callbacks and runs the due ones when runDueTimers is called; nothing
 * fires by itself. An id has at most one timer, since starting it again replaces the old one.
 */
#include "panel/panel_timer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace lmv_panel {

namespace {

struct Timer {
    int id;
    uint64_t periodMs;
    uint64_t nextMs;
    std::function<void()> callback;
};
std::vector<Timer> timers;

}  // namespace

void startTimer(int id, int periodMs, std::function<void()> callback) {
    stopTimer(id);
    uint64_t period = static_cast<uint64_t>(std::max(periodMs, 1));
    timers.push_back(
        {id, period, lmv_platform::monotonicMilliseconds() + period, std::move(callback)});
}

void stopTimer(int id) {
    std::erase_if(timers, [id](const Timer& t) { return t.id == id; });
}

void runDueTimers() {
    uint64_t now = lmv_platform::monotonicMilliseconds();
    // A callback may stop timers: run from a copy of the due ones.
    std::vector<std::function<void()>> due;
    for (Timer& t : timers) {
        if (now < t.nextMs) continue;
        // Counted from now, so a timer that is several periods late runs once and does not catch
        // up.
        t.nextMs = now + t.periodMs;
        due.push_back(t.callback);
    }
    for (auto& callback : due) callback();
}

}  // namespace lmv_panel
