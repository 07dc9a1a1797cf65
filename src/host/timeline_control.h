// Timeline actions from phones (play, pause, seek, steps) and the published timeline state.
#pragma once

#include "host/pass_context.h"

// Step 3 of every main pass that gets through the throttle, in the pass's active composition
// (`pass.item` and `pass.comp`): a phone's action carried out, then the viewer's time read
// into `pass.time` (with whether it previews) and published. False when the time could not
// be read: the pass stops there.
bool processTimeline(PassContext& pass, AegpBool* previewing);
