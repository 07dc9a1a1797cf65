#include "host/phone_bindings.h"

#include "host/host_suites.h"
#include "host/layer_access.h"
#include "host/services.h"
#include "platform/log.h"
#include "platform/utf.h"

namespace {

// The host takes layer names of at most this many UTF-16 units.
constexpr size_t kMaxLayerNameUnits = 255;

}  // namespace

// A fresh composition: its layers are not the ones the bindings hold.
void followComposition(AegpCompH comp) {
    PhoneCameras& cameras = phoneCameras();
    if (comp == cameras.bindingsComp) return;
    for (auto& [name, binding] : cameras.bindings) {
        binding.layer = nullptr;
        binding.hasBasePosition = false;
    }
    cameras.lensStates.clear();
    cameras.compPassCount = 0;
    cameras.bindingsComp = comp;
}

namespace {

AegpLayerH createCamera(AegpCompH comp, AegpItemH item, const std::string& name) {
    HostSuite<AegpItemSuite> items;
    HostSuite<AegpCompSuite> comps;
    HostSuite<AegpLayerSuite> layers;
    if (!items || !comps || !layers) return nullptr;
    int32_t width = 0, height = 0;
    (void)items->AEGP_GetItemDimensions(item, &width, &height);
    AegpFloatPoint centre{static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f};
    std::u16string wide = lmv_platform::utf8ToUtf16(name);
    if (wide.size() > kMaxLayerNameUnits) wide.resize(kMaxLayerNameUnits);
    AegpLayerH layer = nullptr;
    if (comps->AEGP_CreateCameraInComp(reinterpret_cast<const AegpUtf16*>(wide.c_str()), centre,
                                       comp, &layer) != kAegpNoError ||
        !layer)
        return nullptr;
    // A hand-held camera looks where the phone looks, not at a point of interest.
    (void)layers->AEGP_SetLayerFlag(layer, kLayerLookAtPoi, 0);
    return layer;
}

}  // namespace

PhoneCameras& phoneCameras() {
    static PhoneCameras cameras;
    return cameras;
}

AegpLayerH findCameraLayerByName(AegpCompH comp, const std::string& name) {
    int32_t count = layerCount(comp);
    for (int32_t i = 0; i < count; ++i) {
        AegpLayerH layer = layerAt(comp, i);
        std::string layerName;
        if (layer && isCameraLayer(layer) && readLayerName(layer, &layerName) && layerName == name)
            return layer;
    }
    return nullptr;
}

AegpLayerH getOrCreateCameraLayer(AegpCompH comp, AegpItemH item, const std::string& phoneName) {
    PhoneCameras& cameras = phoneCameras();
    followComposition(comp);
    PhoneBinding& binding = cameras.bindings[phoneName];
    if (binding.layer && isCameraLayer(binding.layer)) return binding.layer;
    binding.layer = nullptr;
    binding.hasBasePosition = false;

    const std::string& wanted = binding.layerName.empty() ? phoneName : binding.layerName;
    if (AegpLayerH found = findCameraLayerByName(comp, wanted)) {
        binding.layer = found;
        return found;
    }
    AegpLayerH created = createCamera(comp, item, wanted);
    if (!created) return nullptr;
    binding.layer = created;
    logLine("[LMV] Created camera layer: %s (phoneName=%s)", wanted.c_str(), phoneName.c_str());
    return created;
}

void applyBindingRequest() {
    MJPEGServer* server = getServer();
    if (!server || !server->hasRegistration()) return;
    Registration request = server->takeRegistration();
    if (!request.deviceName[0]) return;
    PhoneBinding& binding = phoneCameras().bindings[request.deviceName];
    binding.layerName = request.cameraName[0] ? request.cameraName : request.deviceName;
    binding.layer = nullptr;
    binding.hasBasePosition = false;
}
