// The viewer's split view: one view per phone camera.
#pragma once

#include "host/pass_context.h"

// Lays the viewer out when the set of phone cameras changed.
void syncSplitView(const PassContext& pass);
// Makes the next pass lay the viewer out again (the panel's split-view button).
void requestSplitViewSync();
