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

// 1 while a take runs. A record command ends it, and so does the last allowed phone leaving
// or the services stopping: a take must not go on to record whoever moves next.
int continuousRecording = 0;
// The time of the last pass that recorded, for the log line of a take that ends by itself.
double lastTakeSeconds = 0;

constexpr char kFrameStepScript[] =
    "var c=app.project.activeItem;if(c && c instanceof CompItem){c.time=Math.min(c.time+"
    "c.frameDuration, c.duration-c.frameDuration);}";

void stepOneFrame() {
    ScriptRunner::run(kFrameStepScript, nullptr, true);
}

// Writes a keyframe; on a stream that had none, the keyframe then stands alone, so the
// stream does not jump to a value it never had. A stream whose count could not be read
// before is skipped for this pass: "no keys" must never be guessed, or the delete would take
// the user's keys.
void recordStream(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value,
                  const AegpTime& time, int keysBefore) {
    if (keysBefore == kKeyCountUnknown) return;
    switch (insertKeyframe(layer, stream, value, time)) {
        case InsertResult::Written:
            if (keysBefore == 0) (void)deleteKeyframesExcept(layer, stream, toSeconds(time));
            break;
        case InsertResult::StrayLeft:
            keepStrayKey(layer, stream, toSeconds(time), nullptr);
            break;
        case InsertResult::NotWritten:
            break;
    }
}

// One stream of a keyframe set: the preview's key settled first (kept when it stands at
// this very time, else taken out), then the count, then the key.
struct RecordedStream {
    PreviewSlot slot;
    StreamValue3 value;
};

void recordStreams(const PassContext& pass, AegpLayerH layer, PhoneBinding& binding,
                   const RecordedStream* streams, size_t count) {
    double t = toSeconds(pass.time);
    int keysBefore[kPreviewSlots];
    for (size_t i = 0; i < count; ++i) {
        AegpLayerStream stream = previewStream(streams[i].slot);
        settlePreviewKeyForRecord(stream, binding.preview[streams[i].slot], layer, t);
        keysBefore[i] = countKeyframes(layer, stream);
    }
    for (size_t i = 0; i < count; ++i)
        recordStream(layer, previewStream(streams[i].slot), streams[i].value, pass.time,
                     keysBefore[i]);
}

void recordPhone(const PassContext& pass, const ClientInfo& client, MotionReceiver& receiver) {
    PhoneBinding& binding = bindingFor(client);
    AegpLayerH layer = getOrCreateCameraLayer(pass.comp, pass.item, binding);
    if (!layer) return;
    binding.streaming = true;
    float values[6];
    if (binding.hasMotion)
        std::copy(binding.motion.values.begin(), binding.motion.values.end(), values);
    else
        receiver.latestValues(values);

    RecordedStream motion[2] = {{kPreviewOrientation, {values[0], values[1], values[2]}}};
    size_t motionStreams = 1;
    if (binding.hasBasePosition) {
        const auto& base = binding.basePosition;
        motion[motionStreams++] = {kPreviewPosition,
                                   {base[0] + values[3], base[1] + values[4], base[2] + values[5]}};
    }
    recordStreams(pass, layer, binding, motion, motionStreams);

    auto lens = phoneCameras().lensStates.find(client.ip);
    if (lens == phoneCameras().lensStates.end()) return;
    RecordedStream lensStreams[5];
    auto lensSet = lensValues(lens->second);
    for (size_t i = 0; i < lensSet.size(); ++i)
        lensStreams[i] = {lensSet[i].slot, {lensSet[i].value, 0, 0}};
    recordStreams(pass, layer, binding, lensStreams, lensSet.size());
}

void endTake(double seconds) {
    logLine("[LMV Record] Continuous recording stopped at time %.3f", seconds);
    continuousRecording = 0;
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

void endTakeWithoutPhones() {
    if (continuousRecording != 1) return;
    MJPEGServer* server = getServer();
    if (server && server->anyClientAllowed()) return;
    endTake(lastTakeSeconds);
}

void endTakeAtStop() {
    if (continuousRecording == 1) endTake(lastTakeSeconds);
}

void handleRecording(const PassContext& pass, bool motionUpdated) {
    if (motionUpdated) applyPhoneMotion(pass);
    MJPEGServer* server = getServer();
    double t = toSeconds(pass.time);
    lastTakeSeconds = t;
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
