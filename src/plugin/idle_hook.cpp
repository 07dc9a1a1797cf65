#include "plugin/idle_hook.h"

#include "host/camera_switching.h"
#include "host/host_suites.h"
#include "host/idle_driver.h"
#include "host/phone_bindings.h"
#include "host/plugin_state.h"
#include "panel/panel_timer.h"
#include "phone_link/mjpeg_server.h"
#include "platform/log.h"
#include "platform/message_pump.h"
#include "web_tools/web_tools.h"

namespace {

constexpr int32_t kIdleLogEvery = 30;

}  // namespace

AegpErr IdleHook(AegpGlobalRefcon, AegpHookRefcon, int32_t* maxSleep) {
    PluginState& s = pluginState();
    SuitePass suites;  // each suite acquired once for this call
    ++s.idleTick;
    if (s.idleTick % kIdleLogEvery == 1) {
        MJPEGServer* server = getServer();
        logLine("[LMV Idle] tick=%ld running=%d clients=%d", static_cast<long>(s.idleTick),
                server && server->isRunning() ? 1 : 0, server ? server->clientCount() : 0);
    }
    // What components deliver to the main thread first (a web view runtime's completions
    // and events where there is no message loop), then the rest of the pass.
    lmv_platform::pumpMessages();
    publishCameraList();
    if (lmv_web_tools::JobsWaiting()) liftPreviewKeys();
    lmv_web_tools::PumpPending();
    lmv_panel::runDueTimers();
    processTick();
    if (maxSleep) *maxSleep = 0;
    return kAegpNoError;
}
