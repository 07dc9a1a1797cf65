// Recording a phone's camera as keyframes: one set at a time, or a continuous take that
// writes a set and steps one frame on every pass with new motion.
#include "host/recording.h"

#include "host/host_suites.h"
#include "host/keyframes.h"
#include "host/phone_bindings.h"
#include "host/phone_motion.h"
#include "host/script_runner.h"
#include "host/services.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/log.h"

namespace {

// Never cleared by phones leaving or the server stopping: only a record command ends a take.
int continuousRecording = 0;

constexpr char kFrameStepScript[] =
    "var c=app.project.activeItem;if(c && c instanceof CompItem){c.time=Math.min(c.time+"
    "c.frameDuration, c.duration-c.frameDuration);}";

void stepOneFrame() {
    ScriptRunner::run(kFrameStepScript, nullptr, true);
}

// Writes a keyframe; on a stream that had none, the keyframe then stands alone, so the
// stream does not jump to a value it never had.
void recordStream(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value,
                  const AegpTime& time, int keysBefore) {
    if (insertKeyframe(layer, stream, value, time) && keysBefore == 0)
        deleteKeyframesExcept(layer, stream, toSeconds(time));
}

void recordPhone(const PassContext& pass, const ClientInfo& client, MotionReceiver& receiver) {
    std::string phoneName = client.name;
    AegpLayerH layer = getOrCreateCameraLayer(pass.comp, pass.item, phoneName);
    if (!layer) return;
    PhoneBinding& binding = phoneCameras().bindings[phoneName];
    float values[6];
    if (binding.hasMotion)
        std::copy(binding.motion.values.begin(), binding.motion.values.end(), values);
    else
        receiver.latestValues(values);

    // The preview's temporary keys at this time become the recorded ones.
    binding.preview[kPreviewOrientation].active = false;
    binding.preview[kPreviewPosition].active = false;
    int orientationKeys = countKeyframes(layer, kStreamOrientation);
    int positionKeys = countKeyframes(layer, kStreamPosition);
    recordStream(layer, kStreamOrientation, {values[0], values[1], values[2]}, pass.time,
                 orientationKeys);
    if (binding.hasBasePosition) {
        const auto& base = binding.basePosition;
        recordStream(layer, kStreamPosition,
                     {base[0] + values[3], base[1] + values[4], base[2] + values[5]}, pass.time,
                     positionKeys);
    }

    auto lens = phoneCameras().lensStates.find(phoneName);
    if (lens == phoneCameras().lensStates.end()) return;
    const LensState& l = lens->second;
    struct LensStream {
        AegpLayerStream stream;
        PreviewSlot slot;
        double value;
    };
    const LensStream streams[] = {
        {kStreamZoom, kPreviewZoom, l.zoom},
        {kStreamFocusDistance, kPreviewFocusDistance, l.focusDistance},
        {kStreamAperture, kPreviewAperture, l.aperture},
        {kStreamBlurLevel, kPreviewBlurLevel, l.blurLevel},
        {kStreamDepthOfField, kPreviewDepthOfField, l.dof ? 1.0 : 0.0},
    };
    int keysBefore[5];
    for (int i = 0; i < 5; ++i) {
        keysBefore[i] = countKeyframes(layer, streams[i].stream);
        binding.preview[streams[i].slot].active = false;
    }
    for (int i = 0; i < 5; ++i)
        recordStream(layer, streams[i].stream, {streams[i].value, 0, 0}, pass.time, keysBefore[i]);
}

void recordKeyframes(const PassContext& pass) {
    PluginState& s = pluginState();
    MJPEGServer* server = getServer();
    if (!s.receiver || !server) return;
    for (const ClientInfo& client : server->snapshotClients())
        if (client.allowed && client.name[0]) recordPhone(pass, client, *s.receiver);
}

}  // namespace

bool continuousRecordingActive() {
    return continuousRecording == 1;
}

void handleRecording(const PassContext& pass, bool motionUpdated) {
    if (motionUpdated) applyPhoneMotion(pass);
    MJPEGServer* server = getServer();
    double t = toSeconds(pass.time);
    if (server && server->hasRecordCommand()) {
        int32_t command = server->takeRecordCommand();
        switch (command) {
            case kRecordSingle:
                logLine("[LMV Record] Single keyframe at time %.3f", t);
                recordKeyframes(pass);
                stepOneFrame();
                continuousRecording = 0;
                break;
            case kRecordStart:
                logLine("[LMV Record] Continuous recording started at time %.3f", t);
                continuousRecording = 1;
                recordKeyframes(pass);
                stepOneFrame();
                break;
            case kRecordStop:
                logLine("[LMV Record] Continuous recording stopped at time %.3f", t);
                recordKeyframes(pass);
                stepOneFrame();
                continuousRecording = 0;
                break;
            default:
                break;
        }
    } else if (continuousRecording == 1 && motionUpdated) {
        recordKeyframes(pass);
        stepOneFrame();
    }
    applyCameraValues(pass);
}
