// The idle hook and the main pass it runs. Main thread only.
#pragma once

#include "host/aegp.h"

AegpErr IdleHook(AegpGlobalRefcon, AegpHookRefcon, int32_t* maxSleep);
// The main pass: gate, 16 ms throttle, timeline, then (only when something happened) phone
// cameras, recording, switching, split view and frames.
void processTick();
