// Polling for state that other threads or processes update asynchronously, so tests never
// depend on timing.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace lmv_test {

// True as soon as `condition` holds; false when it still does not after `timeoutMs`.
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace lmv_test
