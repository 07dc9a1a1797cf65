// The timing of a take recorded in real time: the composition's time follows the wall clock
// from the take's start, and each keyframe set lands on the frame its motion sample arrived
// in, at most one set per frame. Plain arithmetic; the recording step does the host calls.
#pragma once

#include <cstdint>

#include "host/aegp.h"

class RealTimeTake {
  public:
    // A take that starts at `startSeconds` of a composition of `fps` frames per second and
    // `durationSeconds`, at `wallMs` of the monotonic clock. The start frame counts as keyed.
    RealTimeTake(AegpItemH item, double startSeconds, uint64_t wallMs, double fps,
                 double durationSeconds);

    AegpItemH item() const { return item_; }
    // The frame of the composition a moment of the monotonic clock belongs to (not clamped).
    int64_t frameAt(uint64_t wallMs) const;
    int64_t lastFrame() const { return lastFrame_; }
    // The frame to key for a sample that arrived at `arrivalMs`, now counted as keyed; -1
    // when that frame has its set already, came before the take, or lies past the end.
    int64_t takeFrameToKey(uint64_t arrivalMs);
    // The host time of a frame's start, exact for whole and NTSC frame rates.
    AegpTime timeOf(int64_t frame) const;

  private:
    AegpItemH item_;
    double startSeconds_;
    uint64_t startWallMs_;
    double fps_;
    int64_t lastFrame_;
    int64_t lastKeyed_;
};
