// Which camera layer each phone drives, and the lens values each phone last sent.
//
// A phone is known by its address: many phones report the same generic model name, and two
// of them must never share a camera or each other's temporary keyframes. Layer handles
// belong to one composition (`bindingsComp`); when the active composition changes, every
// binding is cleared on its next use. Main thread only, no locks.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "host/aegp.h"
#include "host/preview_keys.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"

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

// The stream each preview slot shows.
AegpLayerStream previewStream(PreviewSlot slot);

struct PhoneBinding {
    std::string phoneName;  // the phone's name as its client reports it
    AegpLayerH layer = nullptr;
    std::string layerName;                // the camera the phone asked for; empty: the phone's name
    std::array<float, 3> basePosition{};  // the camera's position at time 0
    bool hasBasePosition = false;
    MotionSample motion;
    bool hasMotion = false;
    // The motion has been shown to the phone in a frame (the first such frame is timed).
    bool motionShown = true;
    // Set while the phone drives from a stream connection, so its leaving can be noticed.
    bool streaming = false;
    std::array<PreviewKey, kPreviewSlots> preview{};
};

// A phone's last lens values; a new one starts with the server's defaults.
using LensState = CameraSample;

// The five lens values with their preview slots, in the order they are written: zoom, focus
// distance, aperture, blur level, depth of field (1 or 0).
struct LensValue {
    PreviewSlot slot;
    double value;
};
std::array<LensValue, 5> lensValues(const LensState& lens);

struct PhoneCameras {
    std::map<std::string, PhoneBinding> bindings;  // by the phone's address
    std::map<std::string, LensState> lensStates;   // likewise
    AegpCompH bindingsComp = nullptr;
    // The bindings moved to another composition and no timeline pass has run since.
    bool compJustChanged = true;
};

PhoneCameras& phoneCameras();

inline constexpr char kFallbackPhoneName[] = "Lumivane";

// The camera a client drives: the one it asked for, else the one named after the phone.
std::string cameraNameFor(const ClientInfo& client);
// The binding of a stream client (made on first use), its phone name kept current.
PhoneBinding& bindingFor(const ClientInfo& client);
// Clears the bindings' layers, temporary keys and the lens states when `comp` is not the
// composition they belong to.
void followComposition(AegpCompH comp);
// Takes out every temporary key the binding placed (or hands them to the strays).
void releasePreviewKeys(PhoneBinding& binding);
// Phones that drove a camera and are gone from `clients` (or may no longer drive) lose their
// temporary keys.
void releaseKeysOfAbsentPhones(const std::vector<ClientInfo>& clients);
// True when some binding holds a temporary key.
bool previewKeysActive();
// Every binding's temporary keys go (the services stop).
void releaseAllPreviewKeys();
// Before the camera tools run: every temporary key goes, so a tool reads the user's own
// animation and a key it writes where one stood is never taken for ours. The phones keep
// streaming; the next pass places keys again where the tool left none.
void liftPreviewKeys();

// A layer name as the host keeps it: valid UTF-8, at most 255 UTF-16 units, never cut inside
// a character. Lookups compare with this form, so a long name finds the camera made for it.
std::string hostLayerName(const std::string& name);

// Looking a camera layer up by name: found, or known to be absent only when every layer
// could be read.
struct CameraLookup {
    AegpLayerH layer = nullptr;
    bool complete = true;
};
CameraLookup findCameraLayer(AegpCompH comp, const std::string& name);
// The first camera layer whose name is `name` (UTF-8, as the host holds it), or null.
AegpLayerH findCameraLayerByName(AegpCompH comp, const std::string& name);
// The phone's camera layer: its binding's layer while it is still a camera, else the layer
// named as the phone asked, else a new camera at the composition's centre. Null when the
// host would not say or would not create one (the next pass tries again).
AegpLayerH getOrCreateCameraLayer(AegpCompH comp, AegpItemH item, PhoneBinding& binding);
// Takes the phones' camera registrations (POST /register, named streams) so that each
// phone's next application uses the named camera.
void applyBindingRequest();
