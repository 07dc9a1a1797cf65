// The phone-facing services and the switch that runs them. Main thread only.
#pragma once

inline constexpr unsigned short kPhoneServerPort = LMV_PHONE_SERVER_PORT;
inline constexpr unsigned short kMotionPort = 8255;

// Starts whichever of the phone server and the motion receiver is not running.
void startServers();
// Stops and destroys both.
void stopServers();
// The server switch: off stops the services at once; on starts them if the panel is shown.
void setServerEnabled(bool on);
// Forgets every paired phone and closes the streams of all but this computer's clients, so a
// forgotten phone stops seeing, driving and recording at once (it must pair again).
void forgetPhones();
