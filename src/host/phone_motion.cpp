/*
 * Shows what the phones send on their camera layers. Pose samples are taken from the receiver for
 * each allowed client; a lens sample comes from the server and is first matched to a phone. Both
 * paths meet in that phone's PhoneBinding, whose preview slots remember the temporary keys, and
 * both write through applyPreviewValue. Recording reads the motion, base position and lens states
 * kept here. In handleRecording the pose is applied before a set is recorded and the lens values
 * after it, so a new lens value reaches the next set at the earliest.
 */
#include "host/phone_motion.h"

#include <cmath>
#include <string>

#include "host/host_suites.h"
#include "host/keyframes.h"
#include "host/phone_bindings.h"
#include "host/plugin_state.h"
#include "host/preview_keys.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace {

constexpr uint64_t kDiagnosticEveryMs = 2000;
constexpr double kLensTolerance = 1e-4;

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
    // The value is disposed only when it was fetched; the stream is ours from here on and is
    // disposed on either outcome.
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
    MotionDiagnostics& diagnostics = pluginState().motionDiagnostics;
    // The `logged` flag lets the first line through however small the clock's value is. After a
    // line at 5000 ms the next can come at 7001.
    if (diagnostics.logged && now - diagnostics.lastMs <= kDiagnosticEveryMs) return;
    diagnostics.logged = true;
    diagnostics.lastMs = now;
    logLine("[LMV Diag] snapshotClients count=%zu", count);
}

void applyClientMotion(const PassContext& pass, const ClientInfo& client, MotionReceiver& receiver,
                       bool showPose) {
    MotionSample sample;
    if (!receiver.takeSourceSample(client.ip, &sample)) return;
    bool invert[3];
    // Only the three angles are inverted, and before the sample is stored, so recording uses the
    // binding's motion as it stands and must not invert it again.
    getInvertFlags(&invert[0], &invert[1], &invert[2]);
    for (int i = 0; i < 3; ++i)
        if (invert[i]) sample.values[i] = -sample.values[i];
    if (!sample.updated && !sample.reset) return;

    // Map nodes stay put, so this pointer outlives the lookups below.
    PhoneBinding* binding = &bindingFor(client);
    binding->motion = sample;
    binding->hasMotion = true;
    binding->streaming = true;
    std::string wanted = cameraNameFor(client);
    if (wanted != binding->layerName) {
        releasePreviewKeys(*binding);  // they belong to the camera it leaves
        binding->layerName = wanted;
        // A null layer makes the lookup below go by the new name, and the base is read again
        // because the offsets count from that camera's own position.
        binding->layer = nullptr;
        binding->hasBasePosition = false;
    }
    const auto& v = sample.values;
    logLine("[LMV Motion] Applying motion ip=\"%s\" name=\"%s\" orient=(%.1f,%.1f,%.1f)", client.ip,
            client.name, v[0], v[1], v[2]);

    AegpLayerH layer = getOrCreateCameraLayer(pass.comp, pass.item, *binding);
    if (!layer) return;
    // A failed read leaves the flag false: the position is skipped, the orientation still shown,
    // and the next sample tries again.
    if (!binding->hasBasePosition || sample.reset)
        binding->hasBasePosition = readBasePosition(layer, &binding->basePosition);
    // Leaving only here means the layer and base position are ready for recordPhone, which writes
    // no position key without a base.
    if (!showPose) return;
    binding->motionShown = false;

    applyPreviewValue(layer, kStreamOrientation, {v[0], v[1], v[2]}, pass.time,
                      binding->preview[kPreviewOrientation]);
    // Offsets are added to the fixed base, not to the last position, so they do not pile up: base
    // x 960 with offset 25 gives 985 however often it is applied.
    if (binding->hasBasePosition) {
        const auto& base = binding->basePosition;
        applyPreviewValue(layer, kStreamPosition, {base[0] + v[3], base[1] + v[4], base[2] + v[5]},
                          pass.time, binding->preview[kPreviewPosition]);
    }
}

// With a tolerance of 0.0001, 0.50005 against 0.5 counts as unchanged and 0.5002 as changed.
bool differs(float a, float b) {
    return std::fabs(static_cast<double>(a) - b) > kLensTolerance;
}

// Whose lens values these are, as an address and a phone name.
struct LensOwner {
    std::string address;
    std::string phoneName;
    bool streaming = false;  // a stream client: its leaving takes its temporary keys
};

// The stream client that posted them; else the client the sample names (allowed ones
// first); else, with no such client, the poster under the name it gave; else the first
// phone known, or the fallback name.
LensOwner lensOwner(const CameraSample& sample, const std::vector<ClientInfo>& clients) {
    if (sample.source[0])
        for (const ClientInfo& c : clients)
            if (c.name[0] && std::string_view(sample.source) == c.ip)
                return {c.ip, c.name, c.allowed};
    const std::string named = sample.deviceName;
    // Two rounds, so an allowed client wins over an earlier one in the list that is not allowed. A
    // sample without a name matches the first named client of the round.
    for (bool allowedOnly : {true, false})
        for (const ClientInfo& c : clients)
            if (c.name[0] && (c.allowed || !allowedOnly) && (named.empty() || named == c.name))
                return {c.ip, c.name, c.allowed};
    return {sample.source, named.empty() ? kFallbackPhoneName : named};
}

}  // namespace

void applyPhoneMotion(const PassContext& pass, bool showPose) {
    PluginState& s = pluginState();
    MJPEGServer* server = getServer();
    if (!s.receiver || !server) return;
    std::vector<ClientInfo> clients = server->snapshotClients();
    logClientCount(clients.size());
    // Bindings and samples are looked up by address, so a client without one is passed over.
    for (const ClientInfo& client : clients)
        if (client.allowed && client.name[0] && client.ip[0])
            applyClientMotion(pass, client, *s.receiver, showPose);
}

void applyCameraValues(const PassContext& pass, bool takeRunning) {
    MJPEGServer* server = getServer();
    if (!server || !server->hasCameraSample()) return;
    CameraSample sample = server->takeCameraSample();
    LensOwner owner = lensOwner(sample, server->snapshotClients());
    // Follow a change of composition before storing, not after: the values just taken
    // belong to the new composition, and clearing them with the old ones would lose them.
    followComposition(pass.comp);

    auto& states = phoneCameras().lensStates;
    auto found = states.find(owner.address);
    // With nothing stored for this phone all five values are written, even those equal to the
    // defaults, as the camera may hold others.
    bool fresh = found == states.end();
    const LensState previous = fresh ? LensState{} : found->second;
    // Must keep the order of lensValues, since the loop below pairs the two by index: entry 2 is
    // the aperture in both.
    const bool changed[5] = {
        fresh || differs(sample.zoom, previous.zoom),
        fresh || differs(sample.focusDistance, previous.focusDistance),
        fresh || differs(sample.aperture, previous.aperture),
        fresh || differs(sample.blurLevel, previous.blurLevel),
        fresh || sample.dof != previous.dof,
    };
    // Stored before the take check, because recordPhone reads the lens from here while a take
    // runs.
    states[owner.address] = sample;

    if (takeRunning) return;
    PhoneBinding& binding = phoneCameras().bindings[owner.address];
    binding.phoneName = owner.phoneName;
    // Once set, the flag stays: a lens sample from an owner that is no stream client must not hide
    // that this phone also streams.
    binding.streaming = binding.streaming || owner.streaming;
    AegpLayerH layer = getOrCreateCameraLayer(pass.comp, pass.item, binding);
    if (!layer) return;
    auto values = lensValues(sample);
    for (size_t i = 0; i < values.size(); ++i)
        if (changed[i])
            applyPreviewValue(layer, previewStream(values[i].slot), {values[i].value, 0, 0},
                              pass.time, binding.preview[values[i].slot]);
}
