// Applying phone motion and lens values to camera layers, and recording them as keyframes.
#pragma once

#include <optional>

#include "host/pass_context.h"
#include "host/real_time_take.h"

// A continuous take, from its start command until a record command, the last allowed phone
// leaving or the services stopping ends it: a take must not go on to record whoever moves
// next.
struct Take {
    double lastPassSeconds = 0;            // for the line of a take that ends by itself
    std::optional<RealTimeTake> realTime;  // its timing, when it runs in real time
    bool endOfCompositionLogged = false;
};

struct RecordingState {
    bool realTimeTakes = false;  // the user's choice for this run
    std::optional<Take> take;
};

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
