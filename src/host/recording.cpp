// Recording a phone's camera as keyframes: one set at a time, or a continuous take. A take
// either writes a set and steps one frame on every pass with new motion (the default, for
// stepping through a shot), or runs in real time: the composition's time follows the wall
// clock and each set lands on the frame its motion arrived in, so the take plays back at
// the speed it was performed.
#include "host/recording.h"

#include <cctype>
#include <optional>
#include <string>

#include "host/composition_time.h"
#include "host/host_suites.h"
#include "host/keyframes.h"
#include "host/phone_bindings.h"
#include "host/phone_motion.h"
#include "host/plugin_state.h"
#include "host/real_time_take.h"
#include "host/script_runner.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace {

RecordingState& recording() {
    return pluginState().recording;
}

constexpr char kFrameStepScript[] =
    "var c=app.project.activeItem;if(c && c instanceof CompItem){c.time=Math.min(c.time+"
    "c.frameDuration, c.duration-c.frameDuration);}";

// The script's value is the time it set; none when it found no composition (several items
// selected in the Project panel hide the active item from scripts), and the time then moves
// through the item itself.
void stepOneFrame(const PassContext& pass) {
    std::string result;
    ScriptRunner::run(kFrameStepScript, &result, true);
    bool stepped = !result.empty() && (std::isdigit(static_cast<unsigned char>(result[0])) ||
                                       result[0] == '-' || result[0] == '.');
    if (!stepped) moveTimeThroughItem(pass.item, pass.comp, TimeMove::StepForward);
}

// Writes a keyframe; on a stream that had none, the keyframe then stands alone, so the
// stream does not jump to a value it never had. A stream whose count could not be read
// before is skipped for this pass: "no keys" must never be guessed, or the delete would take
// the user's keys. With `replaceAfter`, the keys between that time and this one go (a take
// in real time over an earlier one).
void recordStream(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value,
                  const AegpTime& time, int keysBefore, const double* replaceAfter) {
    if (keysBefore == kKeyCountUnknown) return;
    InsertResult result = replaceAfter
                              ? insertKeyframeReplacing(layer, stream, value, time, *replaceAfter)
                              : insertKeyframe(layer, stream, value, time);
    switch (result) {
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
                   const RecordedStream* streams, size_t count, const double* replaceAfter) {
    double t = toSeconds(time);
    int keysBefore[kPreviewSlots];
    for (size_t i = 0; i < count; ++i) {
        AegpLayerStream stream = previewStream(streams[i].slot);
        settlePreviewKeyForRecord(stream, binding.preview[streams[i].slot], layer, t);
        keysBefore[i] = countKeyframes(layer, stream);
    }
    for (size_t i = 0; i < count; ++i)
        recordStream(layer, previewStream(streams[i].slot), streams[i].value, time, keysBefore[i],
                     replaceAfter);
}

// The phone's keyframe set at `time`: its pose `values` (as applied: inverted where the
// user asked) and its lens.
void recordPhone(const PassContext& pass, const AegpTime& time, const ClientInfo& client,
                 const std::array<float, 6>& values, const double* replaceAfter = nullptr) {
    PhoneBinding& binding = bindingFor(client);
    AegpLayerH layer = getOrCreateCameraLayer(pass.comp, pass.item, binding);
    if (!layer) return;
    binding.streaming = true;

    RecordedStream motion[2] = {{kPreviewOrientation, {values[0], values[1], values[2]}}};
    size_t motionStreams = 1;
    if (binding.hasBasePosition) {
        const auto& base = binding.basePosition;
        motion[motionStreams++] = {kPreviewPosition,
                                   {base[0] + values[3], base[1] + values[4], base[2] + values[5]}};
    }
    recordStreams(time, layer, binding, motion, motionStreams, replaceAfter);

    auto lens = phoneCameras().lensStates.find(client.ip);
    if (lens == phoneCameras().lensStates.end()) return;
    RecordedStream lensStreams[5];
    auto lensSet = lensValues(lens->second);
    for (size_t i = 0; i < lensSet.size(); ++i)
        lensStreams[i] = {lensSet[i].slot, {lensSet[i].value, 0, 0}};
    recordStreams(time, layer, binding, lensStreams, lensSet.size(), replaceAfter);
}

// The pose the phone's camera shows now: its newest applied motion, else the newest of any.
std::array<float, 6> currentPose(const ClientInfo& client, MotionReceiver& receiver) {
    PhoneBinding& binding = bindingFor(client);
    if (binding.hasMotion) return binding.motion.values;
    std::array<float, 6> values{};
    receiver.latestValues(values.data());
    return values;
}

void dropRealTimeTake() {
    std::optional<Take>& take = recording().take;
    if (!take || !take->realTime) return;
    take->realTime.reset();
    if (MotionReceiver* receiver = pluginState().receiver.get()) receiver->keepHistory(false);
}

// Ends a take without a line of its own (a record command wrote one).
void dropTake() {
    dropRealTimeTake();
    recording().take.reset();
}

void endTake(double seconds) {
    logLine("[LMV Record] Continuous recording stopped at time %.3f", seconds);
    dropTake();
}

// One keyframe set for every allowed phone, at `time` (the pass's own time unless a take in
// real time places it on its sample's frame).
void recordKeyframes(const PassContext& pass, const AegpTime& time) {
    PluginState& s = pluginState();
    MJPEGServer* server = getServer();
    if (!s.receiver || !server) return;
    for (const ClientInfo& client : server->snapshotClients())
        if (client.allowed && client.name[0])
            recordPhone(pass, time, client, currentPose(client, *s.receiver));
}

void recordKeyframes(const PassContext& pass) {
    recordKeyframes(pass, pass.time);
}

// A take in real time begins: the composition's frame rate and length are read once; a
// host that cannot give them leaves the take to step a frame per motion.
void beginRealTimeTake(const PassContext& pass) {
    dropRealTimeTake();
    Take& running = *recording().take;
    running.endOfCompositionLogged = false;
    HostSuite<AegpItemSuite> items;
    HostSuite<AegpCompSuite> comps;
    MotionReceiver* receiver = pluginState().receiver.get();
    AegpTime frameDuration{0, 1};
    AegpTime duration{0, 1};
    if (!receiver || !items || !comps ||
        comps->AEGP_GetCompFrameDuration(pass.comp, &frameDuration) != kAegpNoError ||
        items->AEGP_GetItemDuration(pass.item, &duration) != kAegpNoError ||
        frameDuration.value <= 0 || frameDuration.scale == 0)
        return;
    running.realTime.emplace(pass.item, pass.time, lmv_platform::monotonicMilliseconds(),
                             frameDuration, duration);
    receiver->keepHistory(true);
}

// The phone's sets for every frame its samples arrived in since its last set, however long
// ago the pass before this one ran: the newest sample of each frame that is over (or of
// every frame, when the take ends).
void recordArrivedFrames(const PassContext& pass, RealTimeTake& take, const ClientInfo& client,
                         MotionReceiver& receiver, bool takeEnds) {
    std::optional<TimedMotion>& running = take.runningFrameSample(client.ip);
    std::vector<TimedMotion> samples;
    if (running) samples.push_back(*running);
    running.reset();
    for (const TimedMotion& sample : receiver.takeSourceHistory(client.ip))
        samples.push_back(sample);
    int64_t frameNow = take.frameAt(lmv_platform::monotonicMilliseconds());
    bool invert[3];
    getInvertFlags(&invert[0], &invert[1], &invert[2]);
    for (size_t i = 0; i < samples.size(); ++i) {
        int64_t frame = take.frameAt(samples[i].arrivalMs);
        bool newestOfFrame =
            i + 1 == samples.size() || take.frameAt(samples[i + 1].arrivalMs) != frame;
        if (!newestOfFrame) continue;
        if (frame >= frameNow && !takeEnds) {
            running = samples[i];
            continue;
        }
        if (!take.wantsFrame(client.ip, frame)) continue;
        std::array<float, 6> values = samples[i].values;
        for (int axis = 0; axis < 3; ++axis)
            if (invert[axis]) values[axis] = -values[axis];
        double replaceAfter = take.lastKeyedSeconds(client.ip);
        recordPhone(pass, take.timeOf(frame), client, values, &replaceAfter);
        take.markKeyed(client.ip, frame);
    }
}

void recordArrivedFrames(const PassContext& pass, RealTimeTake& take, bool takeEnds) {
    PluginState& s = pluginState();
    MJPEGServer* server = getServer();
    if (!s.receiver || !server) return;
    for (const ClientInfo& client : server->snapshotClients())
        if (client.allowed && client.name[0])
            recordArrivedFrames(pass, take, client, *s.receiver, takeEnds);
}

// The take in real time ends: what arrived is keyed, then each phone's pose now, on the wall
// clock's frame when no set stands there yet.
void finishRealTimeTake(const PassContext& pass) {
    RealTimeTake& take = *recording().take->realTime;
    recordArrivedFrames(pass, take, true);
    PluginState& s = pluginState();
    MJPEGServer* server = getServer();
    if (!s.receiver || !server) return;
    int64_t frame = std::min(take.frameAt(lmv_platform::monotonicMilliseconds()), take.lastFrame());
    for (const ClientInfo& client : server->snapshotClients()) {
        if (!client.allowed || !client.name[0] || !take.wantsFrame(client.ip, frame)) continue;
        double replaceAfter = take.lastKeyedSeconds(client.ip);
        recordPhone(pass, take.timeOf(frame), client, currentPose(client, *s.receiver),
                    &replaceAfter);
    }
}

// A pass of a take in real time: a set for each frame motion arrived in since the last
// pass, and the composition's time moved to the wall clock's frame.
void continueRealTimeTake(const PassContext& pass) {
    // The user switched compositions: the take goes on from here in the new one.
    Take& running = *recording().take;
    if (running.realTime->item() != pass.item) beginRealTimeTake(pass);
    if (!running.realTime) return;
    RealTimeTake& take = *running.realTime;
    recordArrivedFrames(pass, take, false);
    int64_t now = take.frameAt(lmv_platform::monotonicMilliseconds());
    if (now > take.lastFrame()) {
        if (!running.endOfCompositionLogged)
            logLine("[LMV Record] Real-time take reached the end of the composition at time %.3f",
                    toSeconds(take.timeOf(take.lastFrame())));
        running.endOfCompositionLogged = true;
        now = take.lastFrame();
    }
    HostSuite<AegpItemSuite> items;
    AegpTime time = take.timeOf(now);
    if (items) (void)items->AEGP_SetItemCurrentTime(pass.item, &time);
}

}  // namespace

bool realTimeTakesEnabled() {
    return recording().realTimeTakes;
}

void setRealTimeTakes(bool on) {
    recording().realTimeTakes = on;
}

bool continuousRecordingActive() {
    return recording().take.has_value();
}

void endTakeWithoutPhones() {
    std::optional<Take>& take = recording().take;
    if (!take) return;
    MJPEGServer* server = getServer();
    if (server && server->anyClientAllowed()) return;
    endTake(take->lastPassSeconds);
}

void endTakeAtStop() {
    if (std::optional<Take>& take = recording().take) endTake(take->lastPassSeconds);
}

void handleRecording(const PassContext& pass, bool motionUpdated) {
    MJPEGServer* server = getServer();
    std::optional<Take>& take = recording().take;
    // A take that steps a frame per motion keys this pass's pose at this pass's time: the
    // preview would write the same key first.
    bool stepping = take && !take->realTime && !(server && server->hasRecordCommand());
    if (motionUpdated) applyPhoneMotion(pass, !stepping);
    double t = toSeconds(pass.time);
    if (take) take->lastPassSeconds = t;
    if (server && server->hasRecordCommand()) {
        int32_t command = server->takeRecordCommand();
        switch (command) {
            case kRecordSingle:
                logLine("[LMV Record] Single keyframe at time %.3f", t);
                recordKeyframes(pass);
                stepOneFrame(pass);
                dropTake();
                break;
            case kRecordStart:
                logLine("[LMV Record] Continuous recording started at time %.3f", t);
                dropTake();
                take.emplace();
                take->lastPassSeconds = t;
                recordKeyframes(pass);
                // In real time the wall clock moves the composition on from here.
                if (recording().realTimeTakes) beginRealTimeTake(pass);
                if (!take->realTime) stepOneFrame(pass);
                break;
            case kRecordStop:
                logLine("[LMV Record] Continuous recording stopped at time %.3f", t);
                if (take && take->realTime && take->realTime->item() == pass.item)
                    finishRealTimeTake(pass);
                else
                    recordKeyframes(pass);
                stepOneFrame(pass);
                dropTake();
                break;
            default:
                break;
        }
    } else if (take && take->realTime) {
        continueRealTimeTake(pass);
    } else if (take && motionUpdated) {
        recordKeyframes(pass);
        stepOneFrame(pass);
    }
    applyCameraValues(pass, take.has_value());
}
