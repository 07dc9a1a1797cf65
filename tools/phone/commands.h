// lumivane-phone's commands, one function each; each checks its own arguments first and
// returns the exit status.
#pragma once

#include "phone_cli.h"

// Finding and pairing (commands_pairing.cpp).
int commandDiscover(Context& c);
int commandPair(Context& c);
int commandInfo(Context& c);

// Control requests (commands_control.cpp).
int commandRegister(Context& c);
int commandCameras(Context& c);
int commandLens(Context& c);
int commandTimeline(Context& c);
int commandRecord(Context& c);
int commandInvert(Context& c);

// Motion and the stream (commands_motion.cpp).
int commandMotion(Context& c);
int commandStream(Context& c);
int commandMove(Context& c);
