#include "host/idle_driver.h"

#include "host/active_composition.h"
#include "host/camera_switching.h"
#include "host/frame_capture.h"
#include "host/host_suites.h"
#include "host/pass_context.h"
#include "host/phone_bindings.h"
#include "host/plugin_state.h"
#include "host/preview_keys.h"
#include "host/recording.h"
#include "host/split_view.h"
#include "host/timeline_control.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace {

constexpr uint64_t kPassIntervalNs = 16000000;

// What phones leave behind when they go: their temporary keys and the cameras they switched
// off. Runs on every pass, with or without clients, so the pass after the last phone left
// puts everything back.
void tidyAfterPhones(MJPEGServer& server, int clients) {
    if (strayKeysPending()) retryStrayKeys();
    if (previewKeysActive()) releaseKeysOfAbsentPhones(server.snapshotClients());
    if (clients == 0 && savedSwitchesPending()) restoreSavedSwitches();
    endTakeWithoutPhones();
}

// A record command that finds no composition is dropped, not kept to fire later on
// whatever composition becomes active.
void dropRecordCommand(MJPEGServer& server) {
    if (!server.hasRecordCommand()) return;
    int32_t command = server.takeRecordCommand();
    logLine("[LMV Record] Record command %d dropped: no active composition",
            static_cast<int>(command));
}

// Nobody reads what a pass publishes (no phone streams or has asked anything for a while)
// and nothing waits on a pass: no motion, no mailbox filled, no take, nothing to tidy.
bool nothingToDo(const MJPEGServer& server, bool motion) {
    return server.phonesQuiet() && !motion && !server.hasCameraSample() &&
           !server.hasRecordCommand() && !server.hasTimelineAction() && !server.hasRegistration() &&
           !continuousRecordingActive() && !strayKeysPending() && !previewKeysActive() &&
           !savedSwitchesPending();
}

}  // namespace

void processTick() {
    PluginState& s = pluginState();
    MJPEGServer* server = getServer();
    if (!server || !server->isRunning()) return;
    uint64_t now = lmv_platform::wallClockNanoseconds();
    PassTiming& timing = pluginState().passTiming;
    if (!timing.firstPass && now - timing.lastPassNs < kPassIntervalNs) return;
    timing.firstPass = false;
    timing.lastPassNs = now;

    bool motion = s.receiver && s.receiver->takeUpdated();
    if (nothingToDo(*server, motion)) {
        // The pass asks the host nothing; the first request that wakes the phones up waits
        // for the next one, and the camera list is published again at once.
        server->pausePublications();
        resetCameraListCounter();
        return;
    }

    // The active composition and its viewer's time, asked once for the whole pass (actions
    // wait in the server while no composition is active).
    PassContext pass;
    AegpBool previewing = 0;
    bool active = activeComposition(&pass.item, &pass.comp);
    bool timed = active && processTimeline(pass, &previewing);
    server->resumePublications();

    int clients = server->clientCount();
    tidyAfterPhones(*server, clients);
    bool lens = server->hasCameraSample();
    bool record = server->hasRecordCommand();
    if (!record && clients == 0 && !motion && !lens && !continuousRecordingActive()) return;

    if (!active) {
        if (noCompositionActive()) dropRecordCommand(*server);
        return;
    }
    if (!timed) return;
    if (server->anyClientAllowed()) handleRecording(pass, motion);
    if (clients > 0) {
        buildPhoneList(pass);
        switchPhoneCameras(pass);
        syncSplitView(pass);
        captureFrames(pass);
    }
}
