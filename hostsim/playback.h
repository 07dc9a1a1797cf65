// The host's own commands (playback, viewer layouts) and the viewer's real-time preview.
#pragma once

#include <string>

#include "host/aegp.h"
#include "hostsim/project.h"

namespace hostsim {

inline constexpr AegpCommand kPlayPauseCommand = 2285;

// Carries out a host command (from AEGP_DoCommand, a script or the control channel); false
// for a command the host does not know.
bool runHostCommand(AegpCommand command);
// The id of a menu command by its menu text, 0 when there is no such command.
AegpCommand menuCommandId(const std::string& name);
// The number of views a layout shows.
int viewCountOf(const std::string& layout);

// Starts or stops the composition's preview in its viewer (command 2285).
void togglePreview(Item& item);
// Moves a composition's time; its viewer follows, and a running preview goes on from there.
void seekComposition(Item& item, double seconds);
// Moves every previewing viewer on to the given moment (seconds on a monotonic clock),
// looping at the composition's end.
void advancePlayback(double nowSeconds);

}  // namespace hostsim
