// The main pass the idle hook runs. Main thread only.
#pragma once

#include <cstdint>

#include "host/aegp.h"

// When the main pass last ran, for its throttle.
struct PassTiming {
    bool firstPass = true;
    uint64_t lastPassNs = 0;
};

// The main pass: gate, 16 ms throttle, timeline, then (only when something happened) phone
// cameras, recording, switching, split view and frames.
void processTick();
