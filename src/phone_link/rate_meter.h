// A count of events and their recent rate, cheap enough for every frame and motion datagram:
// the rate is the count of the last whole second, not a running average, so a phone that
// stops shows it within two seconds.
#pragma once

#include <cstdint>

class RateMeter {
  public:
    void count(uint64_t nowMs) {
        if (windowStartMs_ == 0) windowStartMs_ = nowMs;
        ++total_;
        ++inWindow_;
        lastMs_ = nowMs;
        if (nowMs - windowStartMs_ >= kWindowMs) {
            rate_ = inWindow_ * 1000.0 / static_cast<double>(nowMs - windowStartMs_);
            inWindow_ = 0;
            windowStartMs_ = nowMs;
        }
    }
    // Events per second at `nowMs`: 0 after two quiet windows; else the last whole window's
    // rate, or, when the current window has run past two without closing, what it holds so far.
    double perSecond(uint64_t nowMs) const {
        if (windowStartMs_ == 0 || nowMs >= lastMs_ + 2 * kWindowMs) return 0.0;
        uint64_t open = nowMs > windowStartMs_ ? nowMs - windowStartMs_ : 0;
        if (open >= 2 * kWindowMs) return inWindow_ * 1000.0 / static_cast<double>(open);
        return rate_;
    }
    uint64_t total() const { return total_; }
    // When the newest event came (the monotonic clock); 0 before any.
    uint64_t lastMs() const { return lastMs_; }

  private:
    static constexpr uint64_t kWindowMs = 1000;
    uint64_t total_ = 0;
    uint64_t windowStartMs_ = 0;
    uint64_t lastMs_ = 0;
    uint32_t inWindow_ = 0;
    double rate_ = 0.0;
};
