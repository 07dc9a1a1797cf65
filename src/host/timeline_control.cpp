// Phones' timeline actions, carried out through the host's scripting (and its play/pause
// command), and the timeline state phones read back.
#include "host/timeline_control.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "host/active_composition.h"
#include "host/camera_switching.h"
#include "host/composition_settings.h"
#include "host/composition_time.h"
#include "host/host_suites.h"
#include "host/keyframes.h"
#include "host/phone_bindings.h"
#include "host/plugin_state.h"
#include "host/script_runner.h"
#include "phone_link/mjpeg_server.h"
#include "platform/log.h"
#include "platform/numbers.h"

namespace {

constexpr AegpCommand kTogglePlayback = 2285;

bool runScript(const char* script) {
    return ScriptRunner::run(script, nullptr, true);
}

void togglePlayback() {
    logLine("[LMV] TogglePlayback via AEGP_DoCommand(2285)");
    HostSuite<AegpCommandSuite> commands;
    AegpErr err = commands ? commands->AEGP_DoCommand(kTogglePlayback) : kMissingSuiteError;
    if (err != kAegpNoError) {
        logLine("[LMV] AEGP_DoCommand(2285) failed err=%d, trying ExtendScript fallback",
                static_cast<int>(err));
        runScript("app.executeCommand(2285);");
    }
}

// Play and pause ask for a state, and the host has only a toggle: it is pressed only when
// the viewer is not already in the state asked for. A state that cannot be read is not
// guessed at.
void setPlaying(AegpItemH item, bool play) {
    bool previewing = false;
    if (!viewerPreviewing(item, &previewing)) {
        logLine("[LMV] %s skipped: the viewer's state could not be read", play ? "Play" : "Pause");
        return;
    }
    if (previewing == play) return;
    togglePlayback();
}

// True when the scripts reached the composition (or the action needs none).
bool carryOutByScript(AegpItemH item, const TimelineAction& action) {
    switch (action.code) {
        case kTimelineSeek: {
            // The time with a '.' whatever the host's locale (a comma would make it a comma
            // expression).
            std::string script =
                "app.project.activeItem.time = " + lmv_platform::classicFixed(action.time, 6) + ";";
            if (script.size() > 511) script.resize(511);  // as the fixed buffer always cut it
            return runScript(script.c_str());
        }
        case kTimelinePlay:
        case kTimelinePause:
            setPlaying(item, action.code == kTimelinePlay);
            return true;
        case kTimelineStepForward:
            return runScript(
                "var c=app.project.activeItem;c.time=Math.min(c.time+c.frameDuration, "
                "c.duration-c.frameDuration);");
        case kTimelineStepBack:
            return runScript(
                "var c=app.project.activeItem;c.time=Math.max(0, c.time-c.frameDuration);");
        case kTimelineGoToStart:
            return runScript("app.project.activeItem.time = 0;");
        case kTimelineGoToEnd:
            return runScript("var c=app.project.activeItem;c.time=c.duration-c.frameDuration;");
        default:
            return true;
    }
}

TimeMove timeMoveOf(const TimelineAction& action) {
    switch (action.code) {
        case kTimelineStepForward:
            return TimeMove::StepForward;
        case kTimelineStepBack:
            return TimeMove::StepBack;
        case kTimelineGoToStart:
            return TimeMove::ToStart;
        case kTimelineGoToEnd:
            return TimeMove::ToEnd;
        default:
            return TimeMove::Seek;
    }
}

void carryOut(AegpItemH item, AegpCompH comp, const TimelineAction& action) {
    if (carryOutByScript(item, action)) return;
    // Only a script that found no composition is done again through the item: one the host
    // refused for another reason (a seek past the end) stays refused.
    std::string seen;
    if (ScriptRunner::run("String(app.project.activeItem instanceof CompItem)", &seen, true) &&
        seen == "false")
        moveTimeThroughItem(item, comp, timeMoveOf(action), action.time);
}

}  // namespace

bool processTimeline(PassContext& pass, AegpBool* previewing) {
    MJPEGServer* server = getServer();
    if (!server || !server->isRunning()) return false;
    AegpItemH item = pass.item;
    AegpCompH comp = pass.comp;
    rememberComposition(comp);

    if (server->hasTimelineAction()) carryOut(item, comp, server->takeTimelineAction());

    // While the viewer previews, its playback time is the one phones must see.
    if (!viewerTime(item, &pass.time, previewing)) return false;
    const CompositionSettings* settings = compositionSettings(item, comp);
    if (!settings) return true;
    TimelineState state;
    state.currentTime = toSeconds(pass.time);
    state.duration = toSeconds(settings->duration);
    state.fps = settings->fps;
    state.playing = *previewing != 0;
    server->setTimelineState(state);

    // The first pass after the bindings moved to another composition refreshes the
    // camera list at once.
    if (std::exchange(phoneCameras().compJustChanged, false)) resetCameraListCounter();
    applyBindingRequest();
    return true;
}
