/*
 * Ties each phone, keyed by its address, to one camera layer of the active composition, and takes
 * its temporary keys off layers it no longer drives. applyBindingRequest only records the wanted
 * names and forgets the layer; getOrCreateCameraLayer settles it later, trying the held layer,
 * then a camera of that name, then a new one. The bindings live in the plug-in's state. Each key
 * carries its own layer, so keys can still be released after a binding's layer has been cleared.
 */
#include "host/phone_bindings.h"

#include <algorithm>

#include "host/host_suites.h"
#include "host/layer_access.h"
#include "host/plugin_state.h"
#include "platform/log.h"
#include "platform/utf.h"

namespace {

// The host takes layer names of at most this many UTF-16 units.
constexpr size_t kMaxLayerNameUnits = 255;

// Cuts a name to the host's limit. With 300 units and the first half of a surrogate pair at index
// 254, n drops from 255 to 254 and the whole pair goes; otherwise 255 units stay.
std::u16string hostLayerNameUtf16(const std::string& name) {
    std::u16string wide = lmv_platform::utf8ToUtf16(name);
    if (wide.size() > kMaxLayerNameUnits) {
        size_t n = kMaxLayerNameUnits;
        // Never half of a surrogate pair.
        if (wide[n - 1] >= 0xD800 && wide[n - 1] < 0xDC00) --n;
        wide.resize(n);
    }
    return wide;
}

AegpLayerH createCamera(AegpCompH comp, AegpItemH item, const std::string& name) {
    HostSuite<AegpItemSuite> items;
    HostSuite<AegpCompSuite> comps;
    HostSuite<AegpLayerSuite> layers;
    if (!items || !comps || !layers) return nullptr;
    int32_t width = 0, height = 0;
    (void)items->AEGP_GetItemDimensions(item, &width, &height);
    AegpFloatPoint centre{static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f};
    std::u16string wide = hostLayerNameUtf16(name);
    AegpLayerH layer = nullptr;
    if (comps->AEGP_CreateCameraInComp(reinterpret_cast<const AegpUtf16*>(wide.c_str()), centre,
                                       comp, &layer) != kAegpNoError ||
        !layer)
        return nullptr;
    // A hand-held camera looks where the phone looks, not at a point of interest.
    (void)layers->AEGP_SetLayerFlag(layer, kLayerLookAtPoi, 0);
    return layer;
}

// Keys left on any other layer than the binding's current one go.
void releaseKeysOffLayer(PhoneBinding& binding, AegpLayerH layer) {
    for (int slot = 0; slot < kPreviewSlots; ++slot) {
        PreviewKey& key = binding.preview[slot];
        if (key.active && key.layer != layer)
            releasePreviewKey(previewStream(static_cast<PreviewSlot>(slot)), key);
    }
}

// The binding's layer, when it is still one of this composition's cameras. A layer whose
// type cannot be read is kept if the composition still holds it, and this pass is skipped.
enum class BoundLayer { Usable, Gone, Unknown };
BoundLayer checkBoundLayer(AegpCompH comp, AegpLayerH layer) {
    switch (layerKind(layer)) {
        case LayerKind::Camera:
            return BoundLayer::Usable;
        case LayerKind::Other:
            return BoundLayer::Gone;
        case LayerKind::Unknown:
            break;
    }
    bool holds = false;
    // A layer still held gives Unknown, not Usable, because its kind is still unread. Only a walk
    // that read every index without meeting it proves it Gone, which lets the caller look for or
    // create another camera.
    if (!compHoldsLayer(comp, layer, &holds)) return BoundLayer::Unknown;
    return holds ? BoundLayer::Unknown : BoundLayer::Gone;
}

}  // namespace

AegpLayerStream previewStream(PreviewSlot slot) {
    // The slot is the index into this table, so its order must follow the values of PreviewSlot.
    static constexpr AegpLayerStream kStreams[kPreviewSlots] = {
        kStreamOrientation, kStreamPosition,  kStreamZoom,         kStreamFocusDistance,
        kStreamAperture,    kStreamBlurLevel, kStreamDepthOfField,
    };
    return kStreams[slot];
}

std::array<LensValue, 5> lensValues(const LensState& lens) {
    return {{{kPreviewZoom, lens.zoom},
             {kPreviewFocusDistance, lens.focusDistance},
             {kPreviewAperture, lens.aperture},
             {kPreviewBlurLevel, lens.blurLevel},
             {kPreviewDepthOfField, lens.dof ? 1.0 : 0.0}}};
}

PhoneCameras& phoneCameras() {
    return pluginState().phoneCameras;
}

std::string cameraNameFor(const ClientInfo& client) {
    return client.camera[0] ? client.camera : client.name;
}

PhoneBinding& bindingFor(const ClientInfo& client) {
    PhoneBinding& binding = phoneCameras().bindings[client.ip];
    binding.phoneName = client.name;
    return binding;
}

void releasePreviewKeys(PhoneBinding& binding) {
    releaseKeysOffLayer(binding, nullptr);  // every active key is on some layer
}

bool previewKeysActive() {
    for (const auto& [address, binding] : phoneCameras().bindings)
        for (const PreviewKey& key : binding.preview)
            if (key.active) return true;
    return false;
}

// Clearing the streaming mark makes releaseKeysOfAbsentPhones pass over these bindings until they
// are marked again; liftPreviewKeys leaves the mark, so there the phones still count as streaming.
void releaseAllPreviewKeys() {
    for (auto& [address, binding] : phoneCameras().bindings) {
        releasePreviewKeys(binding);
        binding.streaming = false;
    }
}

void liftPreviewKeys() {
    for (auto& [address, binding] : phoneCameras().bindings) releasePreviewKeys(binding);
}

void releaseKeysOfAbsentPhones(const std::vector<ClientInfo>& clients) {
    for (auto& [address, binding] : phoneCameras().bindings) {
        if (!binding.streaming) continue;
        bool driving = std::any_of(clients.begin(), clients.end(), [&](const ClientInfo& c) {
            return c.allowed && c.name[0] && address == c.ip;
        });
        if (driving) continue;
        // With the mark gone, later passes skip this binding, so a phone's departure is handled
        // once.
        binding.streaming = false;
        releasePreviewKeys(binding);
    }
}

// A fresh composition: its layers are not the ones the bindings hold.
void followComposition(AegpCompH comp) {
    PhoneCameras& cameras = phoneCameras();
    // bindingsComp remembers the last composition seen, so the reset below runs once per change
    // and layers bound since then survive later calls.
    if (comp == cameras.bindingsComp) return;
    for (auto& [address, binding] : cameras.bindings) {
        releasePreviewKeys(binding);
        binding.layer = nullptr;
        binding.hasBasePosition = false;
    }
    cameras.lensStates.clear();
    cameras.compJustChanged = true;
    cameras.bindingsComp = comp;
}

// The name as the host can hold it, for comparing with names read back. A camera made for a
// 300-letter name carries 255 letters; compared with the uncut name it would not match, and
// another camera could be created for the same phone.
std::string hostLayerName(const std::string& name) {
    return lmv_platform::utf16ToUtf8(hostLayerNameUtf16(name));
}

// A null layer means "no such camera" only when complete is true. A match sets complete even if an
// earlier camera could not be read, because the question is then answered.
CameraLookup findCameraLayer(AegpCompH comp, const std::string& name) {
    CameraLookup lookup;
    const CameraList& list = pluginState().cameraIndex.camerasOf(comp, pluginState().idleTick);
    // A camera the sweep has not reached (or could not tell) could be the one.
    lookup.complete = list.complete;
    const std::string wanted = hostLayerName(name);
    for (const IndexedCamera& camera : list.cameras) {
        AegpLayerH layer = camera.layer;
        LayerKind kind = layerKind(layer);
        if (kind == LayerKind::Other) continue;
        std::string layerName;
        if (kind == LayerKind::Unknown || !readLayerName(layer, &layerName)) {
            lookup.complete = false;  // that one could have been it
            continue;
        }
        if (layerName == wanted) {
            lookup.layer = layer;
            lookup.complete = true;
            return lookup;
        }
    }
    return lookup;
}

AegpLayerH findCameraLayerByName(AegpCompH comp, const std::string& name) {
    return findCameraLayer(comp, name).layer;
}

// Null means this pass goes without a camera: the host could not tell enough, or refused to create
// one. An Unknown bound layer leaves the binding as it is, so a later call can check the same
// layer again.
AegpLayerH getOrCreateCameraLayer(AegpCompH comp, AegpItemH item, PhoneBinding& binding) {
    followComposition(comp);
    if (binding.layer) {
        switch (checkBoundLayer(comp, binding.layer)) {
            case BoundLayer::Usable:
                releaseKeysOffLayer(binding, binding.layer);
                return binding.layer;
            case BoundLayer::Unknown:
                return nullptr;
            case BoundLayer::Gone:
                break;
        }
    }
    binding.layer = nullptr;
    binding.hasBasePosition = false;

    const std::string& wanted = binding.layerName.empty() ? binding.phoneName : binding.layerName;
    CameraLookup lookup = findCameraLayer(comp, wanted);
    if (lookup.layer) {
        binding.layer = lookup.layer;
        releaseKeysOffLayer(binding, binding.layer);
        return lookup.layer;
    }
    // A layer that could not be read may be the one: no second camera of that name.
    if (!lookup.complete) return nullptr;
    AegpLayerH created = createCamera(comp, item, wanted);
    if (!created) return nullptr;
    binding.layer = created;
    releaseKeysOffLayer(binding, created);
    logLine("[LMV] Created camera layer: %s (phoneName=%s)", wanted.c_str(),
            binding.phoneName.c_str());
    return created;
}

void applyBindingRequest() {
    MJPEGServer* server = getServer();
    if (!server) return;
    // Bounded by the server's queue, which holds one registration per phone.
    while (server->hasRegistration()) {
        Registration request = server->takeRegistration();
        // The request has already been taken from the queue, so one without a device name is
        // dropped and the loop moves on.
        if (!request.deviceName[0]) continue;
        PhoneBinding& binding = phoneCameras().bindings[request.source];
        binding.phoneName = request.deviceName;
        std::string layerName = request.cameraName[0] ? request.cameraName : request.deviceName;
        // Under an unchanged name the keys stay for now. The layer is still cleared, so the next
        // getOrCreateCameraLayer searches by name; if it finds the same camera the keys on it
        // remain, and keys on any other layer are released there.
        if (layerName != binding.layerName) releasePreviewKeys(binding);
        binding.layerName = layerName;
        binding.layer = nullptr;
        binding.hasBasePosition = false;
    }
}
