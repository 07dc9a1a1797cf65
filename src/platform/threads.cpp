/*
 * Starts threads and reports failure as false, where std::thread would throw std::system_error.
 * Both start functions consult one shared switch first.
 */
#include "platform/threads.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace lmv_platform {

namespace {

std::atomic<bool> startFails{false};

}  // namespace

bool startDetachedThread(std::function<void()> work) {
    if (startFails.load()) return false;
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// `*thread` must not hold a running or unjoined thread: assigning over one ends the process
// through std::terminate.
bool startThread(std::thread* thread, std::function<void()> work) {
    if (startFails.load()) return false;
    try {
        *thread = std::thread(std::move(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void setThreadStartFailsForTesting(bool fails) {
    startFails.store(fails);
}

}  // namespace lmv_platform
