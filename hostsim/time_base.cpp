#include "hostsim/time_base.h"

#include <cmath>
#include <limits>

namespace hostsim {

namespace {

constexpr int64_t kNtscSeconds = 1001;
// A time scale has at least this many units per second, so that keys set by scripts between
// frames keep their times (integer rates get fps x 100, as before NTSC rates were exact).
constexpr int64_t kLeastUnitsPerSecond = 2000;

// The smallest fraction within a millionth of a frame per second of `fps` (continued
// fractions), with at most `largestSeconds` as its denominator.
FrameRate nearestFraction(double fps, int64_t largestSeconds) {
    int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    double x = fps;
    for (int step = 0; step < 32; ++step) {
        double whole = std::floor(x);
        int64_t a = static_cast<int64_t>(whole);
        int64_t h2 = a * h1 + h0, k2 = a * k1 + k0;
        if (k2 > largestSeconds) break;
        h0 = h1, h1 = h2, k0 = k1, k1 = k2;
        if (std::fabs(static_cast<double>(h1) / static_cast<double>(k1) - fps) < 1e-6) break;
        double rest = x - whole;
        if (rest < 1e-12) break;
        x = 1.0 / rest;
    }
    if (k1 == 0) return {std::llround(fps * 1000), 1000};
    return {h1, k1};
}

}  // namespace

FrameRate frameRateOf(double fps) {
    if (!(fps > 0) || !std::isfinite(fps)) return {};
    double whole = std::round(fps);
    if (std::fabs(fps - whole) < 1e-6) return {static_cast<int64_t>(whole), 1};
    double ntscFrames = std::round(fps * 1.001);
    if (std::fabs(fps - ntscFrames / 1.001) < 5e-4)
        return {static_cast<int64_t>(ntscFrames) * 1000, kNtscSeconds};
    return nearestFraction(fps, 1000);
}

uint32_t timeScaleOf(double fps) {
    int64_t scale = frameRateOf(fps).frames;
    while (scale < kLeastUnitsPerSecond) scale *= 10;
    return static_cast<uint32_t>(scale);
}

AegpTime frameDurationOf(double fps) {
    FrameRate rate = frameRateOf(fps);
    int64_t scale = timeScaleOf(fps);
    return {static_cast<int32_t>(rate.seconds * (scale / rate.frames)),
            static_cast<uint32_t>(scale)};
}

AegpTime toHostTime(double seconds, double fps) {
    uint32_t scale = timeScaleOf(fps);
    double units = std::round(seconds * scale);
    constexpr double kLargest = std::numeric_limits<int32_t>::max();
    if (units > kLargest) units = kLargest;
    if (units < -kLargest) units = -kLargest;
    return {static_cast<int32_t>(units), scale};
}

double fromHostTime(const AegpTime& time) {
    return time.scale ? static_cast<double>(time.value) / time.scale : 0.0;
}

double onTimeScale(double seconds, double fps) {
    double scale = timeScaleOf(fps);
    return std::round(seconds * scale) / scale;
}

bool sameHostTime(double a, double b, double fps) {
    double scale = timeScaleOf(fps);
    return std::llround(a * scale) == std::llround(b * scale);
}

}  // namespace hostsim
