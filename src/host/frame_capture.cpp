// Filled by the frame-capture work (render suites, the JPEG encoder in PluginState).
#include "host/frame_capture.h"

void captureFrames(const PassContext&) {}
