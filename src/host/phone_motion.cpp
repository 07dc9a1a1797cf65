#include "host/phone_motion.h"

#include <cmath>
#include <string>

#include "host/host_suites.h"
#include "host/keyframes.h"
#include "host/phone_bindings.h"
#include "host/recording.h"
#include "host/services.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace {

constexpr uint64_t kDiagnosticEveryMs = 2000;
constexpr double kLensTolerance = 1e-4;

uint64_t lastDiagnosticMs = 0;
bool diagnosticLogged = false;

// The camera's position at composition time 0, after expressions.
bool readBasePosition(AegpLayerH layer, std::array<float, 3>* base) {
    HostSuite<AegpStreamSuite> streams;
    if (!streams) return false;
    AegpStreamH stream = nullptr;
    if (streams->AEGP_GetNewLayerStream(pluginState().pluginId, layer, kStreamPosition, &stream) !=
            kAegpNoError ||
        !stream)
        return false;
    AegpTime zero{0, 1};
    AegpStreamValue value{};
    bool ok = streams->AEGP_GetNewStreamValue(pluginState().pluginId, stream, kCompTime, &zero, 0,
                                              &value) == kAegpNoError;
    if (ok) {
        *base = {static_cast<float>(value.val.threeD.x), static_cast<float>(value.val.threeD.y),
                 static_cast<float>(value.val.threeD.z)};
        streams->AEGP_DisposeStreamValue(&value);
    }
    streams->AEGP_DisposeStream(stream);
    return ok;
}

void logClientCount(size_t count) {
    uint64_t now = lmv_platform::monotonicMilliseconds();
    if (diagnosticLogged && now - lastDiagnosticMs <= kDiagnosticEveryMs) return;
    diagnosticLogged = true;
    lastDiagnosticMs = now;
    logLine("[LMV Diag] snapshotClients count=%zu", count);
}

void applyClientMotion(const PassContext& pass, const ClientInfo& client,
                       MotionReceiver& receiver) {
    MotionSample sample;
    if (!receiver.takeSourceSample(client.ip, &sample)) return;
    bool invert[3];
    getInvertFlags(&invert[0], &invert[1], &invert[2]);
    for (int i = 0; i < 3; ++i)
        if (invert[i]) sample.values[i] = -sample.values[i];
    if (!sample.updated && !sample.reset) return;

    std::string phoneName = client.name;
    // Map nodes stay put, so this pointer outlives the lookups below.
    PhoneBinding* binding = &phoneCameras().bindings[phoneName];
    binding->motion = sample;
    binding->hasMotion = true;
    std::string wanted = client.camera[0] ? client.camera : client.name;
    if (wanted != binding->layerName) {
        binding->layerName = wanted;
        binding->layer = nullptr;
        binding->hasBasePosition = false;
    }
    const auto& v = sample.values;
    logLine("[LMV Motion] Applying motion ip=\"%s\" name=\"%s\" orient=(%.1f,%.1f,%.1f)", client.ip,
            client.name, v[0], v[1], v[2]);

    AegpLayerH layer = getOrCreateCameraLayer(pass.comp, pass.item, phoneName);
    if (!layer) return;
    if (!binding->hasBasePosition || sample.reset)
        binding->hasBasePosition = readBasePosition(layer, &binding->basePosition);

    applyPreviewValue(layer, kStreamOrientation, {v[0], v[1], v[2]}, pass.time,
                      binding->preview[kPreviewOrientation]);
    if (binding->hasBasePosition) {
        const auto& base = binding->basePosition;
        applyPreviewValue(layer, kStreamPosition, {base[0] + v[3], base[1] + v[4], base[2] + v[5]},
                          pass.time, binding->preview[kPreviewPosition]);
    }
}

bool differs(float a, float b) {
    return std::fabs(static_cast<double>(a) - b) > kLensTolerance;
}

// Whose lens values these are: the sending phone, else the first phone known.
std::string lensKey(const CameraSample& sample, const std::vector<ClientInfo>& clients) {
    if (sample.deviceName[0]) return sample.deviceName;
    for (const ClientInfo& c : clients)
        if (c.allowed && c.name[0]) return c.name;
    for (const ClientInfo& c : clients)
        if (c.name[0]) return c.name;
    return kFallbackPhoneName;
}

}  // namespace

void applyPhoneMotion(const PassContext& pass) {
    PluginState& s = pluginState();
    MJPEGServer* server = getServer();
    if (!s.receiver || !server) return;
    std::vector<ClientInfo> clients = server->snapshotClients();
    logClientCount(clients.size());
    for (const ClientInfo& client : clients)
        if (client.allowed && client.name[0] && client.ip[0])
            applyClientMotion(pass, client, *s.receiver);
}

void applyCameraValues(const PassContext& pass) {
    MJPEGServer* server = getServer();
    if (!server || !server->hasCameraSample()) return;
    CameraSample sample = server->takeCameraSample();
    std::string key = lensKey(sample, server->snapshotClients());
    // Follow a change of composition before storing, not after: the values just taken
    // belong to the new composition, and clearing them with the old ones would lose them.
    followComposition(pass.comp);

    auto& states = phoneCameras().lensStates;
    auto found = states.find(key);
    bool fresh = found == states.end();
    const LensState previous = fresh ? LensState{} : found->second;
    bool zoom = fresh || differs(sample.zoom, previous.zoom);
    bool focus = fresh || differs(sample.focusDistance, previous.focusDistance);
    bool aperture = fresh || differs(sample.aperture, previous.aperture);
    bool blur = fresh || differs(sample.blurLevel, previous.blurLevel);
    bool dof = fresh || sample.dof != previous.dof;
    states[key] = sample;

    // During a take the values are kept for the recorder, not shown.
    if (continuousRecordingActive()) return;
    AegpLayerH layer = getOrCreateCameraLayer(pass.comp, pass.item, key);
    if (!layer) return;
    PhoneBinding& binding = phoneCameras().bindings[key];
    applyLensValue(layer, kStreamZoom, sample.zoom, zoom, pass.time, binding.preview[kPreviewZoom]);
    applyLensValue(layer, kStreamFocusDistance, sample.focusDistance, focus, pass.time,
                   binding.preview[kPreviewFocusDistance]);
    applyLensValue(layer, kStreamAperture, sample.aperture, aperture, pass.time,
                   binding.preview[kPreviewAperture]);
    applyLensValue(layer, kStreamBlurLevel, sample.blurLevel, blur, pass.time,
                   binding.preview[kPreviewBlurLevel]);
    applyLensValue(layer, kStreamDepthOfField, sample.dof ? 1.0 : 0.0, dof, pass.time,
                   binding.preview[kPreviewDepthOfField]);
}
