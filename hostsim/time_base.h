// Time as the host keeps it: a time is value / scale seconds (the SDK guide's A_Time), and a
// composition's scale is a multiple of its frame rate's numerator, so every frame of any rate
// (NTSC 24000/1001 and 30000/1001 included, or 23.5 = 47/2) is a whole number of units. Two
// times are the same when they are the same number of units.
#pragma once

#include <cstdint>

#include "host/aegp.h"

namespace hostsim {

// A frame rate as the exact fraction `frames / seconds`.
struct FrameRate {
    int64_t frames = 30;
    int64_t seconds = 1;
    double fps() const { return static_cast<double>(frames) / static_cast<double>(seconds); }
};

// The rate a composition set to `fps` runs at: 23.976, 29.97, 59.94 (and the like, to three
// decimals) are the NTSC rates n*1000/1001; other rates are the nearest small fraction.
FrameRate frameRateOf(double fps);
// The composition's time scale (units per second) at that rate.
uint32_t timeScaleOf(double fps);
// Exactly one frame, in the composition's time scale.
AegpTime frameDurationOf(double fps);
AegpTime toHostTime(double seconds, double fps);
double fromHostTime(const AegpTime& time);
// A time as the composition can hold it: `seconds` rounded to its time scale.
double onTimeScale(double seconds, double fps);
bool sameHostTime(double a, double b, double fps);

}  // namespace hostsim
