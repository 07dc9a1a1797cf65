// The plug-in's process-wide values. Every hook, the idle driver and the panel run on the
// host's main thread, so none of this has a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/aegp.h"
#include "host/camera_index.h"

class MJPEGServer;
class MotionReceiver;
class LMVPanelController;
namespace lmv_platform {
class JpegEncoder;
}

struct PluginState {
    AegpBasicSuite* basic = nullptr;
    AegpPluginId pluginId = 0;
    AegpCommand command = 0;
    // Acquired once at entry and released by the death hook (other suites are acquired
    // per operation).
    const AegpPanelSuite* panelSuite = nullptr;
    std::unique_ptr<LMVPanelController> panel;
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
    // Made by frame capture on first use, released at death.
    std::unique_ptr<lmv_platform::JpegEncoder> jpegEncoder;

    PluginState();
    ~PluginState();
};

PluginState& pluginState();
