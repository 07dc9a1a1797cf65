// Rendering each phone's view and sending it as JPEG.
#pragma once

#include "host/pass_context.h"

// The pass's frames: one per phone through its own camera, one broadcast for the others.
void captureFrames(const PassContext& pass);
