// The plug-in's state, one object from its entry point to its death hook: each part belongs to
// the step of the pass that keeps it. Every hook, the idle driver and the panel run on the
// host's main thread, so none of this has a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/aegp.h"
#include "host/camera_index.h"
#include "host/camera_switching.h"
#include "host/composition_settings.h"
#include "host/idle_driver.h"
#include "host/layer_access.h"
#include "host/phone_bindings.h"
#include "host/phone_motion.h"
#include "host/preview_keys.h"
#include "host/recording.h"
#include "host/split_view.h"

class MJPEGServer;
class MotionReceiver;
namespace lmv_platform {
class JpegEncoder;
}

// The panel the host builds for us, as the plug-in's state holds it: the panel side implements
// it, so the host side needs nothing of the panel's.
class PluginPanel {
  public:
    virtual ~PluginPanel() = default;
    // Takes the panel down (web tools first) before it goes.
    virtual void shutdown() = 0;
    // The phones and everything that depends on them.
    virtual void refreshPhones() = 0;
};

struct PluginState {
    AegpBasicSuite* basic = nullptr;
    AegpPluginId pluginId = 0;
    AegpCommand command = 0;
    // Acquired once at entry and released by the death hook (other suites are acquired
    // per operation).
    const AegpPanelSuite* panelSuite = nullptr;
    std::unique_ptr<PluginPanel> panel;
    // Null whenever that service is not running.
    std::unique_ptr<MJPEGServer> server;
    std::unique_ptr<MotionReceiver> receiver;
    bool serverEnabled = false;
    bool panelShown = false;
    int32_t idleTick = 0;
    // The suites the open idle pass holds (see SuitePass), released when it ends.
    struct HeldSuite {
        const char* name;
        int32_t version;
        const void* suite;
    };
    std::vector<HeldSuite> passSuites;
    bool suitePassOpen = false;
    // The active composition's cameras, kept between passes.
    CameraIndex cameraIndex;
    CompositionSettingsCache compositionSettings;
    LayerKindsSeen layerKinds;
    // Made by frame capture on first use, released at death.
    std::unique_ptr<lmv_platform::JpegEncoder> jpegEncoder;

    PassTiming passTiming;
    PhoneCameras phoneCameras;  // which phone drives which camera, its lens
    MotionDiagnostics motionDiagnostics;
    std::vector<StrayKey> strayKeys;  // preview keys still to be taken out
    RecordingState recording;         // the take, while one runs
    CameraSwitchState switching;      // the user's switches while phones drive cameras
    SplitViewState splitView;

    PluginState();
    ~PluginState();
};

PluginState& pluginState();
// The running phone server, or null.
MJPEGServer* getServer();
bool isServerRunning();
// The entry point starts from a state of its own: nothing of an earlier load of the plug-in
// in this process (a host that loads it again, tests) carries over.
void startFreshPluginState();
