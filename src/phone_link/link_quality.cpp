#include "phone_link/link_quality.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// A number this far behind the highest is a phone that started counting again, not a late
// datagram (at 60 Hz it would be later than the whole window); this far ahead, likewise. What
// was measured before it no longer says anything.
constexpr int64_t kRestartBehind = 1'024;
constexpr int64_t kRestartAhead = 100'000;
// Enough for a phone at 120 Hz over the window, with room.
constexpr size_t kMostArrivals = 4096;

}  // namespace

void LinkQuality::arrived(uint32_t sequence, uint64_t sendMicros, uint64_t arrivalMicros) {
    int64_t unwrapped;
    if (highest_ < 0) {
        unwrapped = sequence;
    } else {
        // Distance on the 32-bit circle from the last number seen, so a wrap goes on counting.
        int32_t step = static_cast<int32_t>(sequence - lastWire_);
        unwrapped = lastUnwrapped_ + step;
        if (unwrapped > highest_ + kRestartAhead || unwrapped < highest_ - kRestartBehind) {
            *this = LinkQuality{};
            unwrapped = sequence;
        }
    }
    int64_t transit = static_cast<int64_t>(arrivalMicros) - static_cast<int64_t>(sendMicros);
    if (highest_ >= 0) {
        double difference = std::fabs(static_cast<double>(transit - lastTransit_));
        jitterMicros_ += (difference - jitterMicros_) / 16.0;
    }
    bool late = highest_ >= 0 && unwrapped < highest_;
    highest_ = std::max(highest_, unwrapped);
    lastWire_ = sequence;
    lastUnwrapped_ = unwrapped;
    lastTransit_ = transit;
    if (window_.size() >= kMostArrivals) window_.pop_front();
    window_.push_back({arrivalMicros, unwrapped, transit, jitterMicros_, late});
    forgetBefore(arrivalMicros);
}

void LinkQuality::forgetBefore(uint64_t nowMicros) {
    while (!window_.empty() && window_.front().arrivalMicros + kWindowMicros < nowMicros)
        window_.pop_front();
}

LinkFigures LinkQuality::figures(uint64_t nowMicros) const {
    LinkFigures f;
    std::set<int64_t> seen;
    int64_t lowest = INT64_MAX, highest = INT64_MIN, best = INT64_MAX;
    for (const Arrival& a : window_) {
        if (a.arrivalMicros + kWindowMicros < nowMicros) continue;
        seen.insert(a.sequence);
        lowest = std::min(lowest, a.sequence);
        highest = std::max(highest, a.sequence);
        best = std::min(best, a.transitMicros);
        if (a.late) ++f.reordered;
        ++f.received;
    }
    if (seen.empty()) return f;
    f.measured = true;
    uint64_t expected = static_cast<uint64_t>(highest - lowest + 1);
    f.lost = static_cast<uint32_t>(expected - seen.size());
    f.lossPercent = 100.0 * f.lost / static_cast<double>(expected);
    double above = 0.0, jitter = 0.0;
    for (const Arrival& a : window_) {
        if (a.arrivalMicros + kWindowMicros < nowMicros) continue;
        above += static_cast<double>(a.transitMicros - best);
        jitter += a.jitterMicros;
    }
    f.delayAboveBestMs = above / f.received / 1000.0;
    f.jitterMs = jitter / f.received / 1000.0;
    return f;
}
