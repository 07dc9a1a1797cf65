// The viewer's split view: one view per phone camera, each looking through its camera.
#pragma once

#include <string>
#include <vector>

#include "host/pass_context.h"

// The phone cameras the viewer was last laid out for (empty: lay it out again).
struct SplitViewState {
    std::string signature;
};

// Lays the viewer out when the set of phone cameras changed since the last layout.
void syncSplitView(const PassContext& pass);
// Makes the next pass with phones lay the viewer out again (the panel's split-view button).
void requestSplitViewSync();
// The layout script for these camera names (UTF-8), in phone order.
std::string splitViewScript(const std::vector<std::string>& cameraNames);
