// Applying phone motion and lens values to camera layers, and recording them as keyframes.
#pragma once

#include "host/pass_context.h"

// The application step of a pass: applies every allowed phone's motion (when the receiver
// reported some) and lens values, and carries out a pending record command or a continuous
// take.
void handleRecording(const PassContext& pass, bool motionUpdated);
// The take timing, for this run: real time, or a frame per pass with new motion (default).
bool realTimeTakesEnabled();
void setRealTimeTakes(bool on);
// True while a continuous take is running.
bool continuousRecordingActive();
// Ends a running take (logged as stopped) when no allowed phone remains.
void endTakeWithoutPhones();
// Ends a running take because the services stop.
void endTakeAtStop();
