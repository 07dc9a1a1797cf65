/*
 * Starts and stops the phone server and the motion receiver, both owned by the shared plugin
 * state, where a null pointer means not running. The server is started first, so that the
 * receiver's port can be handed to it as the control port.
 */
#include "host/services.h"

#include "host/camera_switching.h"
#include "host/phone_bindings.h"
#include "host/plugin_state.h"
#include "host/preview_keys.h"
#include "host/recording.h"
#include "pairing/security_store.h"
#include "phone_link/mjpeg_server.h"
#include "phone_link/motion_receiver.h"
#include "platform/log.h"

void startServers() {
    PluginState& s = pluginState();
    if (!s.server) {
        auto server = std::make_unique<MJPEGServer>();
        // Stored only once started: after a failed start the local object is destroyed and the
        // pointer stays null, so a later call tries again.
        if (server->start(kPhoneServerPort) != 0) s.server = std::move(server);
    }
    // The receiver starts even when the server could not.
    if (!s.receiver) {
        auto receiver = std::make_unique<MotionReceiver>();
        if (uint16_t port = receiver->start(kMotionPort); port != 0) {
            s.receiver = std::move(receiver);
            if (s.server) s.server->setControlPort(port);
        }
    }
}

void stopServers() {
    PluginState& s = pluginState();
    // The phones go with the services: what they changed in the project goes back first.
    if (s.server || s.receiver) {
        endTakeAtStop();
        releaseAllPreviewKeys();
        retryStrayKeys();
        restoreSavedSwitches();
    }
    if (s.receiver) {
        s.receiver->stop();
        s.receiver.reset();
    }
    if (s.server) {
        s.server->stop();
        s.server.reset();
    }
}

void setServerEnabled(bool on) {
    PluginState& s = pluginState();
    s.serverEnabled = on;
    // Turning the switch on while the panel is hidden only stores the flag.
    if (!on)
        stopServers();
    else if (s.panelShown)
        startServers();
}

void forgetPhones() {
    // The pairings go before the streams are closed.
    SecurityStore::instance().forgetAllPhones();
    if (MJPEGServer* server = getServer()) {
        int closed = server->closeRemoteClients();
        if (closed > 0) logLine("[LMV] Forget phones: closed %d stream(s)", closed);
    }
}
