// The timing of a take recorded in real time: the composition's time follows the wall clock
// from the take's start, and each keyframe set lands on the frame its motion sample arrived
// in, one set per frame and phone. Frames are whole multiples of the composition's own frame
// duration (exact for NTSC rates). Plain arithmetic; the recording step does the host calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "host/aegp.h"
#include "phone_link/motion_receiver.h"

class RealTimeTake {
  public:
    // A take that starts at `start` of a composition whose frames last `frameDuration` and
    // which lasts `duration`, at `wallMs` of the monotonic clock. The start counts as keyed.
    RealTimeTake(AegpItemH item, const AegpTime& start, uint64_t wallMs,
                 const AegpTime& frameDuration, const AegpTime& duration);

    AegpItemH item() const { return item_; }
    // The frame of the composition a moment of the monotonic clock belongs to (not clamped).
    int64_t frameAt(uint64_t wallMs) const;
    int64_t lastFrame() const { return lastFrame_; }
    // Whether a set for `frame` is still to be written for the phone: after its last set and
    // within the composition.
    bool wantsFrame(const std::string& phone, int64_t frame) const;
    // The phone's set for `frame` is written.
    void markKeyed(const std::string& phone, int64_t frame);
    // The time of the phone's last set (the take's start before its first): keys of an earlier
    // take between it and the next set are replaced.
    double lastKeyedSeconds(const std::string& phone) const;
    // The host time of a frame's start, exact whenever it fits the host's time value.
    AegpTime timeOf(int64_t frame) const;
    // The phone's newest sample of the frame still running, keyed once the frame is over (a
    // later sample may still arrive in it); the take keeps it between passes.
    std::optional<TimedMotion>& runningFrameSample(const std::string& phone) {
        return running_[phone];
    }

  private:
    AegpItemH item_;
    double startSeconds_;
    int64_t startFrame_;
    uint64_t startWallMs_;
    AegpTime frameDuration_;
    int64_t lastFrame_;
    std::map<std::string, int64_t> lastKeyed_;  // per phone address
    std::map<std::string, std::optional<TimedMotion>> running_;
};
