// Phones' live values onto their camera layers: orientation and position from the motion
// receiver, lens values from the server. Main thread only.
#pragma once

#include <cstdint>

#include "host/pass_context.h"

// When the motion diagnostic line was last written.
struct MotionDiagnostics {
    uint64_t lastMs = 0;
    bool logged = false;
};

// On passes where the receiver reported new motion.
void applyPhoneMotion(const PassContext& pass);
// On every pass that reaches the application step; acts only on new lens values.
// During a take (`takeRunning`) they are kept for the recorder, not shown.
void applyCameraValues(const PassContext& pass, bool takeRunning);
