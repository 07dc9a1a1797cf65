/*
 * Passes datagrams to a send callback after dropping, reordering or delaying some of them. Without
 * delay or jitter the callback runs inside offer, on the caller's thread; otherwise offer queues
 * by due time and a worker thread makes the calls. The lock covers only the queue and the closing
 * flag, so offer must not be called from two threads at once.
 */
#include "impaired_link.h"

#include <chrono>

#include "platform/clock.h"

ImpairedLink::ImpairedLink(const Impairment& impairment, Send send)
    : impairment_(impairment), send_(std::move(send)), random_(impairment.seed) {
    if (impairment_.delayMs > 0 || impairment_.jitterMs > 0)
        deliverer_ = std::thread([this] { deliverLoop(); });
}

ImpairedLink::~ImpairedLink() {
    // This must come before closing_ is set: a worker that saw the flag with an empty queue would
    // exit and leave the last datagram unsent.
    if (heldBack_) offer({});  // its successor never came: it goes now
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    if (deliverer_.joinable()) deliverer_.join();
}

// At 30 percent the carried sum reaches 1.2 on the fourth call, which returns true and keeps 0.2;
// the next hits are calls seven and ten, making three in ten.
bool ImpairedLink::due(double percent, double* carried) {
    *carried += percent / 100.0;
    // Sums of tenths and twentieths fall a hair short of a whole one in binary.
    if (*carried < 1.0 - 1e-9) return false;
    *carried -= 1.0;
    return true;
}

bool ImpairedLink::offer(const std::string& datagram) {
    std::string now = datagram;
    if (!now.empty()) {
        if (due(impairment_.dropPercent, &dropCarried_)) return false;
        // Counted on every datagram, so the share holds whatever was held before.
        bool reorder = due(impairment_.reorderPercent, &reorderCarried_);
        if (reorder && !heldBack_) {
            heldBack_ = now;
            return true;
        }
    }
    // This one goes, and a held-back predecessor right after it.
    for (std::string* next : {&now, heldBack_ ? &*heldBack_ : nullptr}) {
        // An empty string stands for no datagram, which lets the destructor flush the held one
        // through this same loop.
        if (!next || next->empty()) continue;
        if (!deliverer_.joinable()) {
            send_(*next);
            continue;
        }
        double extraMs = impairment_.delayMs;
        if (impairment_.jitterMs > 0)
            extraMs += std::uniform_real_distribution<double>(0, 3 * impairment_.jitterMs)(random_);
        schedule(lmv_platform::monotonicMicroseconds() + static_cast<uint64_t>(extraMs * 1000),
                 *next);
    }
    heldBack_.reset();
    return true;
}

void ImpairedLink::schedule(uint64_t atMicros, const std::string& datagram) {
    {
        std::lock_guard guard(lock_);
        // Entries with equal due times keep their insertion order, so a constant delay alone does
        // not reorder anything.
        queue_.emplace(atMicros, datagram);
    }
    changed_.notify_all();
}

void ImpairedLink::deliverLoop() {
    std::unique_lock guard(lock_);
    for (;;) {
        if (queue_.empty()) {
            // Closing is looked at only when the queue is empty, so what is still queued goes out
            // at its due time first.
            if (closing_) return;
            changed_.wait(guard);
            continue;
        }
        uint64_t now = lmv_platform::monotonicMicroseconds();
        auto first = queue_.begin();
        if (first->first > now) {
            // The wait can end early when something is scheduled, and the loop then looks again at
            // which entry is first.
            changed_.wait_for(guard, std::chrono::microseconds(first->first - now));
            continue;
        }
        std::string datagram = std::move(first->second);
        queue_.erase(first);
        // The lock is released during the callback so that a slow send does not block schedule.
        guard.unlock();
        send_(datagram);
        guard.lock();
    }
}
