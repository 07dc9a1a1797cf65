// Moving the composition's time through the item itself (AEGP_SetItemCurrentTime), for when
// the scripts that normally move it cannot reach the composition: while several items are
// selected in the Project panel, a script's app.project.activeItem is null (the scripting
// guide's Project.activeItem), while the suites still name the composition the pass works on.
#pragma once

#include "host/aegp.h"

enum class TimeMove { Seek, StepForward, StepBack, ToStart, ToEnd };

// Moves the time of `item` (the composition `comp`) by frames of the composition's own frame
// duration, or to `seekSeconds` (refused outside the composition, as the scripts' seek is).
// A value the host does not give means no change. Logged.
void moveTimeThroughItem(AegpItemH item, AegpCompH comp, TimeMove move, double seekSeconds = 0);
