// Delays measured over the last few seconds, read as percentiles: motion to frame on the
// server, pose to frame on a simulated phone. Not locked; its owner's lock guards it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

class LatencyWindow {
  public:
    explicit LatencyWindow(uint64_t windowMicros = 10'000'000) : windowMicros_(windowMicros) {}

    void add(uint64_t atMicros, uint64_t delayMicros) {
        if (samples_.size() >= kMostSamples) samples_.pop_front();
        samples_.push_back({atMicros, delayMicros});
        while (samples_.front().atMicros + windowMicros_ < atMicros) samples_.pop_front();
    }
    // The delays measured within the window before `nowMicros`, in milliseconds, sorted.
    std::vector<double> recentMs(uint64_t nowMicros) const {
        std::vector<double> delays;
        for (const Sample& s : samples_)
            if (s.atMicros + windowMicros_ >= nowMicros) delays.push_back(s.delayMicros / 1000.0);
        std::sort(delays.begin(), delays.end());
        return delays;
    }

  private:
    static constexpr size_t kMostSamples = 8192;
    struct Sample {
        uint64_t atMicros;
        uint64_t delayMicros;
    };
    uint64_t windowMicros_;
    std::deque<Sample> samples_;
};

// The p-th percentile (0..100) of sorted values, nearest rank; 0 when empty.
inline double percentileOfSorted(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    size_t rank = static_cast<size_t>(p / 100.0 * static_cast<double>(sorted.size()) + 0.999999);
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}
