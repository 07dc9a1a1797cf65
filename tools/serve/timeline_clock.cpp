/*
 * Keeps one playback position in seconds: advance adds the time since its previous call, and apply
 * changes the same state_, so a command shows in what the next advance returns.
 */
#include "timeline_clock.h"

#include <algorithm>
#include <cmath>

TimelineClock::TimelineClock(double duration, double fps) {
    state_.duration = duration;
    state_.fps = fps;
}

TimelineState TimelineClock::advance(double nowSeconds) {
    // lastTick_ starts at -1, so the first call has no interval to add.
    if (lastTick_ >= 0 && state_.playing) {
        state_.currentTime += nowSeconds - lastTick_;
        // The overshoot survives the loop: with a duration of 10, 10.25 becomes 0.25.
        if (state_.currentTime >= state_.duration)
            state_.currentTime = std::fmod(state_.currentTime, state_.duration);
    }
    // Recorded while paused too; otherwise play would jump ahead by the length of the pause.
    lastTick_ = nowSeconds;
    return state_;
}

const char* TimelineClock::apply(const TimelineAction& action) {
    double frame = 1.0 / state_.fps;
    auto clamp = [&](double t) { return std::clamp(t, 0.0, state_.duration); };
    switch (action.code) {
        case kTimelineSeek:
            state_.currentTime = clamp(action.time);
            return "seek";
        case kTimelinePlay:
            state_.playing = true;
            return "play";
        case kTimelinePause:
            state_.playing = false;
            return "pause";
        case kTimelineStepForward:
            state_.currentTime = clamp(state_.currentTime + frame);
            return "stepForward";
        case kTimelineStepBack:
            state_.currentTime = clamp(state_.currentTime - frame);
            return "stepBack";
        case kTimelineGoToStart:
            state_.currentTime = 0;
            return "goToStart";
        case kTimelineGoToEnd:
            state_.currentTime = state_.duration;
            return "goToEnd";
        default:
            return "none";
    }
}
