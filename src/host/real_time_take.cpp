#include "host/real_time_take.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Times that sit on a frame boundary must not fall into the frame before it through
// rounding (0.1 * 30 is 2.9999999999999996).
constexpr double kBoundarySlack = 1e-6;

int64_t frameOfSeconds(double seconds, double fps) {
    return static_cast<int64_t>(std::floor(seconds * fps + kBoundarySlack));
}

}  // namespace

RealTimeTake::RealTimeTake(AegpItemH item, double startSeconds, uint64_t wallMs, double fps,
                           double durationSeconds)
    : item_(item),
      startSeconds_(startSeconds),
      startWallMs_(wallMs),
      fps_(fps > 0 ? fps : 30.0),
      lastFrame_(std::max<int64_t>(0, std::llround(durationSeconds * fps_) - 1)),
      lastKeyed_(frameOfSeconds(startSeconds, fps_)) {}

int64_t RealTimeTake::frameAt(uint64_t wallMs) const {
    // A moment before the start (a sample that came just before the take) is the start's.
    double elapsed = wallMs > startWallMs_ ? static_cast<double>(wallMs - startWallMs_) / 1000 : 0;
    return frameOfSeconds(startSeconds_ + elapsed, fps_);
}

int64_t RealTimeTake::takeFrameToKey(uint64_t arrivalMs) {
    int64_t frame = frameAt(arrivalMs);
    if (frame <= lastKeyed_ || frame > lastFrame_) return -1;
    lastKeyed_ = frame;
    return frame;
}

AegpTime RealTimeTake::timeOf(int64_t frame) const {
    double rounded = std::round(fps_);
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
    if (std::fabs(fps_ - rounded) < 1e-6 && frame <= kLargest)
        return {static_cast<int32_t>(frame), static_cast<uint32_t>(rounded)};
    // NTSC rates (29.97 is 30000/1001): frames are whole multiples of 1001.
    double ntsc = std::round(fps_ * 1.001);
    if (std::fabs(fps_ - ntsc / 1.001) < 1e-6 && frame * 1001 <= kLargest)
        return {static_cast<int32_t>(frame * 1001), static_cast<uint32_t>(ntsc * 1000)};
    return {static_cast<int32_t>(std::llround(static_cast<double>(frame) / fps_ * 1000)), 1000};
}
