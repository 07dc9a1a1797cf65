// Applying phone motion and lens values to camera layers, and recording them as keyframes.
#pragma once

#include "host/pass_context.h"

// Applies every allowed phone's motion and lens values, and carries out a pending record
// command or a continuous take.
void handleRecording(const PassContext& pass);
// True while a continuous take is running.
bool continuousRecordingActive();
