/*
 * Owns the plug-in's single state object, made on first use; a fresh start replaces it, so
 * references taken from the old one must not be kept.
 */
#include "host/plugin_state.h"

#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/jpeg_encoder.h"

// Defined here, where the server, receiver and encoder are complete types, which their unique_ptr
// members need for destruction.
PluginState::PluginState() = default;
PluginState::~PluginState() = default;

namespace {

std::unique_ptr<PluginState>& currentState() {
    static std::unique_ptr<PluginState> state = std::make_unique<PluginState>();
    return state;
}

}  // namespace

PluginState& pluginState() {
    return *currentState();
}

MJPEGServer* getServer() {
    return pluginState().server.get();
}

bool isServerRunning() {
    MJPEGServer* server = getServer();
    return server && server->isRunning();
}

void startFreshPluginState() {
    currentState() = std::make_unique<PluginState>();
}
