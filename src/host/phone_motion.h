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

// On passes where the receiver reported new motion. `showPose` false: the pass keys every
// phone's pose at its own time anyway (a take stepping a frame per motion), so the pose is
// taken and the camera made ready, and the key that shows it is written once, by the take.
void applyPhoneMotion(const PassContext& pass, bool showPose);
// On every pass that reaches the application step; acts only on new lens values.
// During a take (`takeRunning`) they are kept for the recorder, not shown.
void applyCameraValues(const PassContext& pass, bool takeRunning);
