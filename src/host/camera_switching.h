// Which camera each phone looks through, and the composition's camera list for GET /cameras.
#pragma once

#include <cstdint>
#include <map>

#include "host/pass_context.h"

// The user's own video switches from before the phones took over, in one composition.
struct SavedSwitches {
    std::map<AegpLayerH, bool> layers;
    int failedRestores = 0;
};

struct CameraSwitchState {
    // By composition. An entry lives while phones drive its cameras; it is put back on the
    // first pass on which they no longer do (or another composition is driven, or no phone is
    // left), and at stop.
    std::map<AegpCompH, SavedSwitches> saved;
    int32_t listCounter = 0;
    AegpCompH lastComposition = nullptr;
};

// Publishes the composition's camera names to the server: at once while its list is empty
// or after a reset, else every 120th call.
void publishCameraList();
// Makes the next publishCameraList publish (the bindings moved to another composition).
void resetCameraListCounter();
// The composition last found active, for the camera list while none is.
void rememberComposition(AegpCompH comp);

// The pass's camera layers with their switches, its phone entries and unbound sockets.
void buildPhoneList(PassContext& pass);
// Phones' cameras on and the others off, with the user's switches saved the first time and
// put back when no phone drives a camera any more.
void switchPhoneCameras(PassContext& pass);
// True while some composition's switches are saved and not yet put back.
bool savedSwitchesPending();
// Puts every saved switch back (no phone drives a camera any more, or the services stop).
void restoreSavedSwitches();
// Applies each camera layer's recorded switch of this pass.
void applyRecordedSwitches(const PassContext& pass);
