// Recording a phone's camera as keyframes: one set at a time, or a continuous take. A take
// either writes a set and steps one frame on every pass with new motion (the default, for
// stepping through a shot), or runs in real time: the composition's time follows the wall
// clock and each set lands on the frame its motion arrived in, so the take plays back at
// the speed it was performed.
#include "host/recording.h"

#include <optional>

#include "host/host_suites.h"
#include "host/keyframes.h"
#include "host/phone_bindings.h"
#include "host/phone_motion.h"
#include "host/real_time_take.h"
#include "host/script_runner.h"
#include "host/services.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace {

// 1 while a take runs. A record command ends it, and so does the last allowed phone leaving
// or the services stopping: a take must not go on to record whoever moves next.
int continuousRecording = 0;
// The time of the last pass that recorded, for the log line of a take that ends by itself.
double lastTakeSeconds = 0;
// Takes in real time (the user's choice for this run) instead of a frame per motion pass.
bool realTimeTakes = false;
// The running take's timing, while a take runs in real time.
std::optional<RealTimeTake> realTimeTake;
bool endOfCompositionLogged = false;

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

void recordStreams(const AegpTime& time, AegpLayerH layer, PhoneBinding& binding,
                   const RecordedStream* streams, size_t count) {
    double t = toSeconds(time);
    int keysBefore[kPreviewSlots];
    for (size_t i = 0; i < count; ++i) {
        AegpLayerStream stream = previewStream(streams[i].slot);
        settlePreviewKeyForRecord(stream, binding.preview[streams[i].slot], layer, t);
        keysBefore[i] = countKeyframes(layer, stream);
    }
    for (size_t i = 0; i < count; ++i)
        recordStream(layer, previewStream(streams[i].slot), streams[i].value, time, keysBefore[i]);
}

void recordPhone(const PassContext& pass, const AegpTime& time, const ClientInfo& client,
                 MotionReceiver& receiver) {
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
    recordStreams(time, layer, binding, motion, motionStreams);

    auto lens = phoneCameras().lensStates.find(client.ip);
    if (lens == phoneCameras().lensStates.end()) return;
    RecordedStream lensStreams[5];
    auto lensSet = lensValues(lens->second);
    for (size_t i = 0; i < lensSet.size(); ++i)
        lensStreams[i] = {lensSet[i].slot, {lensSet[i].value, 0, 0}};
    recordStreams(time, layer, binding, lensStreams, lensSet.size());
}

void endTake(double seconds) {
    logLine("[LMV Record] Continuous recording stopped at time %.3f", seconds);
    continuousRecording = 0;
    realTimeTake.reset();
}

// One keyframe set for every allowed phone, at `time` (the pass's own time unless a take in
// real time places it on its sample's frame).
void recordKeyframes(const PassContext& pass, const AegpTime& time) {
    PluginState& s = pluginState();
    MJPEGServer* server = getServer();
    if (!s.receiver || !server) return;
    for (const ClientInfo& client : server->snapshotClients())
        if (client.allowed && client.name[0]) recordPhone(pass, time, client, *s.receiver);
}

void recordKeyframes(const PassContext& pass) {
    recordKeyframes(pass, pass.time);
}

// A take in real time begins: the composition's frame rate and length are read once; a
// host that cannot give them leaves the take to step a frame per motion.
void beginRealTimeTake(const PassContext& pass) {
    realTimeTake.reset();
    endOfCompositionLogged = false;
    HostSuite<AegpItemSuite> items;
    HostSuite<AegpCompSuite> comps;
    double fps = 0;
    AegpTime duration{0, 1};
    if (!items || !comps || comps->AEGP_GetCompFramerate(pass.comp, &fps) != kAegpNoError ||
        items->AEGP_GetItemDuration(pass.item, &duration) != kAegpNoError || !(fps > 0))
        return;
    realTimeTake.emplace(pass.item, toSeconds(pass.time), lmv_platform::monotonicMilliseconds(),
                         fps, toSeconds(duration));
}

// A pass of a take in real time: the set for the frame the newest sample arrived in (at
// most one per frame), and the composition's time moved to the wall clock's frame.
void continueRealTimeTake(const PassContext& pass, bool motionUpdated) {
    // The user switched compositions: the take goes on from here in the new one.
    if (realTimeTake->item() != pass.item) beginRealTimeTake(pass);
    if (!realTimeTake) return;
    RealTimeTake& take = *realTimeTake;
    MotionReceiver* receiver = pluginState().receiver.get();
    if (motionUpdated && receiver) {
        int64_t frame = take.takeFrameToKey(receiver->latestArrivalMs());
        if (frame >= 0) recordKeyframes(pass, take.timeOf(frame));
    }
    int64_t now = take.frameAt(lmv_platform::monotonicMilliseconds());
    if (now > take.lastFrame()) {
        if (!endOfCompositionLogged)
            logLine("[LMV Record] Real-time take reached the end of the composition at time %.3f",
                    toSeconds(take.timeOf(take.lastFrame())));
        endOfCompositionLogged = true;
        now = take.lastFrame();
    }
    HostSuite<AegpItemSuite> items;
    AegpTime time = take.timeOf(now);
    if (items) (void)items->AEGP_SetItemCurrentTime(pass.item, &time);
}

}  // namespace

bool realTimeTakesEnabled() {
    return realTimeTakes;
}

void setRealTimeTakes(bool on) {
    realTimeTakes = on;
}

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
                realTimeTake.reset();
                break;
            case kRecordStart:
                logLine("[LMV Record] Continuous recording started at time %.3f", t);
                continuousRecording = 1;
                recordKeyframes(pass);
                // In real time the wall clock moves the composition on from here.
                if (realTimeTakes) beginRealTimeTake(pass);
                if (!realTimeTake) stepOneFrame();
                break;
            case kRecordStop:
                logLine("[LMV Record] Continuous recording stopped at time %.3f", t);
                recordKeyframes(pass);
                stepOneFrame();
                continuousRecording = 0;
                realTimeTake.reset();
                break;
            default:
                break;
        }
    } else if (continuousRecording == 1 && realTimeTake) {
        continueRealTimeTake(pass, motionUpdated);
    } else if (continuousRecording == 1 && motionUpdated) {
        recordKeyframes(pass);
        stepOneFrame();
    }
    applyCameraValues(pass);
}
