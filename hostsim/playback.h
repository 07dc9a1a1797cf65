// The host's own commands and the viewer's real-time preview.
#pragma once

#include "host/aegp.h"

namespace hostsim {

inline constexpr AegpCommand kPlayPauseCommand = 2285;

// Carries out a host command (from AEGP_DoCommand or the control channel); false for a
// command the host does not know.
bool runHostCommand(AegpCommand command);
// Moves every previewing viewer on to the given moment (seconds on a monotonic clock),
// looping at the composition's end.
void advancePlayback(double nowSeconds);

}  // namespace hostsim
