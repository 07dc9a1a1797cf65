// Rendering each phone's view and sending it as JPEG.
#pragma once

#include "host/pass_context.h"
#include "phone_link/mjpeg_server.h"

// One frame: renders the active composition at the pass's time (a quarter size, 8 bits a
// channel), encodes it and sends it to one stream client (`fd` >= 0) or to all (`fd` < 0).
// Every failure ends the frame quietly; the next pass tries again.
class FrameGrabber {
  public:
    // Reads the composition's size once: every frame of a pass has the same downsample.
    explicit FrameGrabber(const PassContext& pass);
    // True when the frame was written whole; `motion` is what it shows of the phone's motion.
    bool grabAndSend(int fd, const FrameMotion& motion);

  private:
    const PassContext& pass_;
    int16_t downsample_;  // 0: the size could not be had, no frame this pass
};

// The pass's frames: one per phone through its own camera alone, then the switches as the
// pass recorded them, and one broadcast for stream clients without a camera.
void captureFrames(const PassContext& pass);
