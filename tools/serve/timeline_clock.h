// A composition clock of lumivane-serve's own, so phones can drive a timeline with no host:
// it plays in real time, loops at its end and obeys the phones' timeline commands.
#pragma once

#include "phone_link/mjpeg_server.h"

class TimelineClock {
  public:
    TimelineClock(double duration, double fps);
    // Moves the clock to `nowSeconds` (monotonic) and returns the state to publish.
    TimelineState advance(double nowSeconds);
    // Applies a phone's command; returns its name for the event line.
    const char* apply(const TimelineAction& action);

  private:
    TimelineState state_;
    double lastTick_ = -1;
};
