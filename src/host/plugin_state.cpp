#include "host/plugin_state.h"

#include "panel/panel_controller.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/jpeg_encoder.h"

PluginState::PluginState() = default;
PluginState::~PluginState() = default;

PluginState& pluginState() {
    static PluginState state;
    return state;
}
