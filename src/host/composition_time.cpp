/*
 * Moves an item's current time using whole-number arithmetic: the host's duration and current time
 * are converted to the frame duration's scale, a target is worked out from the requested move, and
 * the clamped result is written back to the item.
 */
#include "host/composition_time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/host_suites.h"
#include "host/keyframes.h"
#include "platform/log.h"
#include "platform/numbers.h"

namespace {

// A time in units of `scale`, to the nearest.
int64_t unitsOf(const AegpTime& time, uint32_t scale) {
    if (time.scale == 0) return 0;
    return std::llround(static_cast<double>(time.value) * scale / time.scale);
}

}  // namespace

void moveTimeThroughItem(AegpItemH item, AegpCompH comp, TimeMove move, double seekSeconds) {
    HostSuite<AegpItemSuite> items;
    HostSuite<AegpCompSuite> comps;
    AegpTime frame{0, 1}, duration{0, 1}, now{0, 1};
    if (!items || !comps || comps->AEGP_GetCompFrameDuration(comp, &frame) != kAegpNoError ||
        frame.scale == 0 || frame.value <= 0 ||
        items->AEGP_GetItemDuration(item, &duration) != kAegpNoError ||
        items->AEGP_GetItemCurrentTime(item, &now) != kAegpNoError)
        return;
    // Whole frames in the frame duration's own units: exact at NTSC rates too.
    const uint32_t scale = frame.scale;
    // With a frame of 1001/30000 s, step is 1001 and a duration of 10/1 s gives end = 300000.
    const int64_t step = frame.value, end = unitsOf(duration, scale), at = unitsOf(now, scale);
    int64_t target = at;
    switch (move) {
        // The negated test also refuses NaN.
        case TimeMove::Seek:
            // As the scripts' seek: a time outside the composition is refused.
            if (!(seekSeconds >= 0) || std::llround(seekSeconds * scale) > end) return;
            target = std::llround(seekSeconds * scale);
            break;
        case TimeMove::StepForward:
            // The last frame starts one step before the end.
            target = std::min(at + step, end - step);
            break;
        case TimeMove::StepBack:
            target = at - step;
            break;
        case TimeMove::ToStart:
            target = 0;
            break;
        case TimeMove::ToEnd:
            target = end - step;
            break;
    }
    // Stepping back from 0 gives a negative target, as does a duration shorter than one frame;
    // both land on 0.
    target = std::clamp<int64_t>(target, 0, std::max<int64_t>(0, end));
    // The host's time value has 32 bits: at scale 30000 that is about 71582 seconds.
    if (target > INT32_MAX) return;
    AegpTime time{static_cast<int32_t>(target), scale};
    logLine("[LMV] No composition for the timeline script; time set through the item to %s",
            lmv_platform::classicFixed(toSeconds(time), 6).c_str());
    (void)items->AEGP_SetItemCurrentTime(item, &time);
}
