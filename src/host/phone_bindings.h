// Which camera layer each phone drives, and the lens values each phone last sent.
//
// Layer handles belong to one composition (`bindingsComp`); when the active composition
// changes, every binding is cleared on its next use. Main thread only, no locks.
#pragma once

#include <array>
#include <map>
#include <string>

#include "host/aegp.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"

// A temporary keyframe the live preview placed, removed again before the next one.
struct PreviewKey {
    double time = 0;  // composition seconds
    bool active = false;
};

enum PreviewSlot {
    kPreviewOrientation,
    kPreviewPosition,
    kPreviewZoom,
    kPreviewFocusDistance,
    kPreviewAperture,
    kPreviewBlurLevel,
    kPreviewDepthOfField,
    kPreviewSlots
};

struct PhoneBinding {
    AegpLayerH layer = nullptr;
    std::string layerName;                // the camera the phone asked for; empty: the phone's name
    std::array<float, 3> basePosition{};  // the camera's position at time 0
    bool hasBasePosition = false;
    MotionSample motion;
    bool hasMotion = false;
    std::array<PreviewKey, kPreviewSlots> preview{};
};

// A phone's last lens values; a new one starts with the server's defaults.
using LensState = CameraSample;

struct PhoneCameras {
    std::map<std::string, PhoneBinding> bindings;  // by phone name, byte order
    std::map<std::string, LensState> lensStates;
    AegpCompH bindingsComp = nullptr;
    // Timeline passes since the bindings last moved to another composition.
    int32_t compPassCount = 0;
};

PhoneCameras& phoneCameras();

inline constexpr char kFallbackPhoneName[] = "Lumivane";

// Clears the bindings' layers and the lens states when `comp` is not the composition they
// belong to.
void followComposition(AegpCompH comp);
// The first camera layer whose name is `name` (UTF-8, byte for byte), or null.
AegpLayerH findCameraLayerByName(AegpCompH comp, const std::string& name);
// The phone's camera layer: its binding's layer while it is still a camera, else the layer
// named as the phone asked, else a new camera at the composition's centre. Null when the
// host would not create one.
AegpLayerH getOrCreateCameraLayer(AegpCompH comp, AegpItemH item, const std::string& phoneName);
// Takes a phone's camera registration (POST /register) so that its next application uses
// the named camera.
void applyBindingRequest();
