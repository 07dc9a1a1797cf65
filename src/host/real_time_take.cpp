#include "host/real_time_take.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/keyframes.h"

namespace {

// Times that sit on a frame boundary must not fall into the frame before it through
// rounding (0.1 * 30 is 2.9999999999999996).
constexpr double kBoundarySlack = 1e-6;

double framesPerSecond(const AegpTime& frameDuration) {
    return static_cast<double>(frameDuration.scale) / frameDuration.value;
}

int64_t frameOfSeconds(double seconds, double fps) {
    return static_cast<int64_t>(std::floor(seconds * fps + kBoundarySlack));
}

// A frame duration the host gave, or a 30 fps one where it gave none that can be used.
AegpTime usable(const AegpTime& frameDuration) {
    if (frameDuration.value > 0 && frameDuration.scale > 0) return frameDuration;
    return {1, 30};
}

}  // namespace

RealTimeTake::RealTimeTake(AegpItemH item, const AegpTime& start, uint64_t wallMs,
                           const AegpTime& frameDuration, const AegpTime& duration)
    : item_(item),
      startSeconds_(toSeconds(start)),
      startFrame_(frameOfSeconds(startSeconds_, framesPerSecond(usable(frameDuration)))),
      startWallMs_(wallMs),
      frameDuration_(usable(frameDuration)),
      lastFrame_(std::max<int64_t>(
          0, std::llround(toSeconds(duration) * framesPerSecond(frameDuration_)) - 1)) {}

int64_t RealTimeTake::frameAt(uint64_t wallMs) const {
    // A moment before the start (a sample that came just before the take) is the start's.
    double elapsed = wallMs > startWallMs_ ? static_cast<double>(wallMs - startWallMs_) / 1000 : 0;
    return frameOfSeconds(startSeconds_ + elapsed, framesPerSecond(frameDuration_));
}

bool RealTimeTake::wantsFrame(const std::string& phone, int64_t frame) const {
    auto keyed = lastKeyed_.find(phone);
    int64_t last = keyed == lastKeyed_.end() ? startFrame_ : keyed->second;
    return frame > last && frame <= lastFrame_;
}

void RealTimeTake::markKeyed(const std::string& phone, int64_t frame) {
    lastKeyed_[phone] = frame;
}

double RealTimeTake::lastKeyedSeconds(const std::string& phone) const {
    auto keyed = lastKeyed_.find(phone);
    return keyed == lastKeyed_.end() ? startSeconds_ : toSeconds(timeOf(keyed->second));
}

AegpTime RealTimeTake::timeOf(int64_t frame) const {
    int64_t units = frame * frameDuration_.value;
    if (units <= std::numeric_limits<int32_t>::max())
        return {static_cast<int32_t>(units), frameDuration_.scale};
    // Hours into a composition with a fine time scale: milliseconds are what still fits.
    double seconds = static_cast<double>(units) / frameDuration_.scale;
    return {static_cast<int32_t>(std::llround(seconds * 1000)), 1000};
}
