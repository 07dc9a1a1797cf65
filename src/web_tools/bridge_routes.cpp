#include "web_tools/bridge_routes.h"

#include <string>
#include <string_view>

#include "host/active_composition.h"
#include "host/layer_access.h"
#include "host/plugin_state.h"
#include "host/recording.h"
#include "host/services.h"
#include "pairing/json.h"
#include "pairing/security_store.h"
#include "phone_link/mjpeg_server.h"
#include "web_tools/connection_doctor.h"
#include "web_tools/phones_health.h"

namespace lmv_web_tools {

namespace {

// A request sweeps this many slices of layers at most (16,384 layers, a few milliseconds).
constexpr int kCameraSweepsPerRequest = 4;

int currentPort() {
    MJPEGServer* server = getServer();
    return server ? server->port() : kPhoneServerPort;
}

int connectedClients() {
    MJPEGServer* server = getServer();
    return server ? server->clientCount() : 0;
}

std::string pairing(const std::string& query) {
    if (query == "renew=1") SecurityStore::instance().renewCode();
    // As the panel's own button: a forgotten phone also loses its stream at once.
    if (query == "forget=1") forgetPhones();
    return SecurityStore::instance().statusJson(isServerRunning(), connectedClients() > 0);
}

std::string serverSwitch(const std::string& query) {
    if (query == "on=1") setServerEnabled(true);
    if (query == "on=0") setServerEnabled(false);
    return std::string("{\"running\":") + (isServerRunning() ? "true" : "false") +
           ",\"port\":" + std::to_string(currentPort()) + "}";
}

std::string info() {
    return "{\"service\":\"lumivane\",\"native\":true,\"port\":" + std::to_string(currentPort()) +
           ",\"clients\":" + std::to_string(connectedClients()) +
           ",\"features\":[\"invert\",\"pair\"]}";
}

// The take timing, ours beside the standard routes: real time or a frame per motion pass.
std::string takeTiming(const std::string& query) {
    if (query == "realtime=1") setRealTimeTakes(true);
    if (query == "realtime=0") setRealTimeTakes(false);
    return std::string("{\"realtime\":") + (realTimeTakesEnabled() ? "true" : "false") + "}";
}

// The active composition's cameras as [layer index (from 1, as scripts count), name], from
// the plug-in's index of them: the page's summary reads just these layers, not all of them.
// "complete" is false while a sweep of a large composition has not reached its end.
std::string camerasJson() {
    AegpItemH item = nullptr;
    AegpCompH comp = nullptr;
    if (!activeComposition(&item, &comp)) return "{\"cameras\":[],\"complete\":false}";
    const CameraList& list = pluginState().cameraIndex.sweep(comp, kCameraSweepsPerRequest);
    std::string cameras;
    for (const IndexedCamera& camera : list.cameras) {
        std::string name;
        if (!readLayerName(camera.layer, &name)) continue;
        cameras += (cameras.empty() ? "[" : ",[") + std::to_string(camera.index + 1) + "," +
                   jsonQuote(name) + "]";
    }
    return "{\"cameras\":[" + cameras + "],\"complete\":" + (list.complete ? "true" : "false") +
           "}";
}

std::string recording(const std::string&) {
    return std::string("{\"recording\":") + (continuousRecordingActive() ? "true" : "false") + "}";
}

std::string addresses(const std::string&) {
    return addressesJson(lmv_platform::ipv4InterfaceAddresses(), currentPort());
}

struct BridgeRoute {
    std::string_view path;
    std::string (*answer)(const std::string& query);
};

// The standard routes of the plug-in's port, then ours.
constexpr BridgeRoute kBridgeRoutes[] = {
    {"/pairing", pairing},
    {"/invert", invertFlagsJson},
    {"/server", serverSwitch},
    {"/info", [](const std::string&) { return info(); }},
    {"/ips", addresses},
    {"/takes", takeTiming},
    {"/phones", [](const std::string&) { return phonesJson(); }},
    {"/cameras", [](const std::string&) { return camerasJson(); }},
    {"/recording", recording},
    {"/doctor", [](const std::string&) { return doctorJson(currentDoctorFacts()); }},
};

}  // namespace

std::string addressesJson(const std::vector<lmv_platform::InterfaceAddress>& interfaces, int port) {
    std::string list;
    for (const lmv_platform::InterfaceAddress& entry : interfaces) {
        if (entry.loopback) continue;
        std::string text = lmv_platform::formatIpv4(entry.address);
        // Phones cannot reach these: the computer itself, or a link without a router.
        if (text.starts_with("169.254.") || text.starts_with("127.")) continue;
        list += (list.empty() ? "\"" : ",\"") + text + "\"";
    }
    return "{\"ips\":[" + list + "],\"port\":" + std::to_string(port) + "}";
}

std::string answerHttp(const std::string& path, const std::string& query) {
    for (const BridgeRoute& route : kBridgeRoutes)
        if (route.path == path) return route.answer(query);
    return "{}";
}

}  // namespace lmv_web_tools
