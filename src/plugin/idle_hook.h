// The host's idle call: what the panel and the web tools wait for, then the main pass.
// Main thread only.
#pragma once

#include "host/aegp.h"

AegpErr IdleHook(AegpGlobalRefcon, AegpHookRefcon, int32_t* maxSleep);
