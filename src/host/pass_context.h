// What one main pass found and decided: the active composition and its time, and (on
// passes with stream clients) its camera layers and which phone looks through which.
#pragma once

#include <string>
#include <vector>

#include "host/aegp.h"

// A camera layer of the composition with the video switch this pass wants it to have.
struct CameraSwitch {
    AegpLayerH layer = nullptr;
    bool video = true;
    bool known = true;  // false: the switch could not be read and nothing decided it since
    // The switch as this pass read it (when it could): one already right is not set again.
    bool readAs = false;
    bool read = false;
};

// A stream client that drives a camera layer.
struct PhoneEntry {
    int32_t fd = -1;
    AegpLayerH layer = nullptr;
    std::string cameraName;  // UTF-8
    std::string address;     // the phone's, as the stream registry holds it
};

struct PassContext {
    AegpItemH item = nullptr;
    AegpCompH comp = nullptr;
    AegpTime time{0, 1};

    std::vector<CameraSwitch> cameras;    // in layer order
    bool switchesUnread = false;          // some camera's switch could not be read
    bool switchingSkipped = false;        // the user's switches could not be saved: hands off
    std::vector<PhoneEntry> phones;       // in client order
    std::vector<int32_t> unboundSockets;  // stream clients without a camera layer
};
