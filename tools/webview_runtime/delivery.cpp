#include "tools/webview_runtime/delivery.h"

#include <deque>
#include <mutex>

#include "platform/message_pump.h"

namespace lmv_runtime {

namespace {

std::mutex queueLock;
std::deque<std::function<void()>> queue;  // guarded by queueLock
// Made once, on the first creating thread; null where the exported pump does the work.
lmv_platform::ThreadWakeup wakeup = nullptr;
bool bound = false;

}  // namespace

void bindCreatingThread() {
    if (bound) return;
    bound = true;
    wakeup = lmv_platform::makeThreadWakeup(runDeliveries);
}

void deliverOnCreatingThread(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> hold(queueLock);
        queue.push_back(std::move(work));
    }
    lmv_platform::wakeThread(wakeup);
}

void runDeliveries() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> hold(queueLock);
            if (queue.empty()) return;
            work = std::move(queue.front());
            queue.pop_front();
        }
        work();
    }
}

}  // namespace lmv_runtime
