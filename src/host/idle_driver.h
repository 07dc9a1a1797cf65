// The idle hook and the main pass it runs. Main thread only.
#pragma once

#include <cstdint>

#include "host/aegp.h"

// When the main pass last ran, for its throttle.
struct PassTiming {
    bool firstPass = true;
    uint64_t lastPassNs = 0;
};

AegpErr IdleHook(AegpGlobalRefcon, AegpHookRefcon, int32_t* maxSleep);
// The main pass: gate, 16 ms throttle, timeline, then (only when something happened) phone
// cameras, recording, switching, split view and frames.
void processTick();
