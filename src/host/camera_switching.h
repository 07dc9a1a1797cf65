// Which camera each phone looks through, the composition's camera list for GET /cameras.
#pragma once

#include "host/pass_context.h"

// Publishes the active composition's camera names to the server (every 120th call).
void publishCameraList();
// The pass's phone entries: stream clients and their camera layers.
void buildPhoneList(const PassContext& pass);
// Phones' cameras on, other cameras off, with the user's switches saved.
void switchPhoneCameras(const PassContext& pass);
