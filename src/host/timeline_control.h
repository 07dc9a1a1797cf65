// Timeline actions from phones (play, pause, seek, steps) and the published timeline state.
#pragma once

// Step 3 of every main pass that gets through the throttle.
void processTimeline();
