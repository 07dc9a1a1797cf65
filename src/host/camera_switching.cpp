#include "host/camera_switching.h"

#include <map>

#include "host/active_composition.h"
#include "host/host_suites.h"
#include "host/layer_access.h"
#include "host/phone_bindings.h"
#include "host/services.h"
#include "phone_link/mjpeg_server.h"

namespace {

constexpr int32_t kPublishEvery = 120;

// The user's own video switches from before the phones took over, by layer.
std::map<AegpLayerH, bool> savedVideoSwitches;
bool savedSwitchesValid = false;

int32_t cameraListCounter = 0;
AegpCompH lastComposition = nullptr;

// The active composition, else the last one, else the project's first.
AegpCompH compositionForList() {
    AegpItemH item = nullptr;
    AegpCompH comp = nullptr;
    if (activeComposition(&item, &comp)) {
        lastComposition = comp;
        return comp;
    }
    if (lastComposition) return lastComposition;
    HostSuite<AegpItemSuite> items;
    HostSuite<AegpProjSuite> projects;
    int32_t count = 0;
    AegpProjectH project = nullptr;
    if (!items || !projects || projects->AEGP_GetNumProjects(&count) != kAegpNoError ||
        count <= 0 || projects->AEGP_GetProjectByIndex(0, &project) != kAegpNoError)
        return nullptr;
    AegpItemH next = nullptr;
    for (AegpErr err = items->AEGP_GetFirstProjItem(project, &next); err == kAegpNoError && next;
         err = items->AEGP_GetNextProjItem(project, next, &next)) {
        if (compositionOf(next, &comp)) {
            lastComposition = comp;
            return comp;
        }
    }
    return nullptr;
}

std::vector<std::string> cameraNames(AegpCompH comp) {
    std::vector<std::string> names;
    for (int32_t i = 0, n = layerCount(comp); i < n; ++i) {
        AegpLayerH layer = layerAt(comp, i);
        std::string name;
        if (layer && isCameraLayer(layer) && readLayerName(layer, &name) && !name.empty())
            names.push_back(name);
    }
    return names;
}

}  // namespace

void resetCameraListCounter() {
    cameraListCounter = 0;
}

void rememberComposition(AegpCompH comp) {
    lastComposition = comp;
}

void publishCameraList() {
    MJPEGServer* server = getServer();
    if (!server || !server->isRunning()) return;
    if (cameraListCounter == 0) {
        cameraListCounter = 1;
    } else {
        int32_t before = cameraListCounter++;
        if (before % kPublishEvery != 0 && !server->cameraListEmpty()) return;
    }
    AegpCompH comp = compositionForList();
    if (!comp) return;
    server->setCameraList(cameraNames(comp));
}

void buildPhoneList(PassContext& pass) {
    MJPEGServer* server = getServer();
    if (!server) return;
    std::vector<ClientInfo> clients = server->snapshotClients();
    HostSuite<AegpLayerSuite> layers;
    for (int32_t i = 0, n = layerCount(pass.comp); i < n; ++i) {
        AegpLayerH layer = layerAt(pass.comp, i);
        if (!layer || !isCameraLayer(layer)) continue;
        AegpLayerFlags flags = 0;
        // A switch that cannot be read counts as on.
        bool video = !layers || layers->AEGP_GetLayerFlags(layer, &flags) != kAegpNoError ||
                     (flags & kLayerVideoActive) != 0;
        pass.cameras.push_back({layer, video});
    }
    for (const ClientInfo& client : clients) {
        if (client.fd < 0) continue;
        std::string cameraName = client.camera[0] ? client.camera : client.name;
        if (cameraName.empty()) {
            pass.unboundSockets.push_back(client.fd);
            continue;
        }
        AegpLayerH layer = nullptr;
        auto& bindings = phoneCameras().bindings;
        auto binding = bindings.find(client.name);
        if (binding != bindings.end() && binding->second.layer)
            layer = binding->second.layer;
        else
            layer = findCameraLayerByName(pass.comp, cameraName);
        if (!layer) {
            pass.unboundSockets.push_back(client.fd);
            continue;
        }
        pass.phones.push_back({client.fd, layer, cameraName});
    }
}

void switchPhoneCameras(PassContext& pass) {
    if (pass.phones.empty()) {
        if (savedSwitchesValid) {
            for (CameraSwitch& camera : pass.cameras) {
                auto saved = savedVideoSwitches.find(camera.layer);
                if (saved != savedVideoSwitches.end()) camera.video = saved->second;
            }
        }
        applyRecordedSwitches(pass);
        savedVideoSwitches.clear();
        savedSwitchesValid = false;
        return;
    }
    if (!savedSwitchesValid) {
        for (const CameraSwitch& camera : pass.cameras)
            savedVideoSwitches[camera.layer] = camera.video;
        savedSwitchesValid = true;
    }
    for (CameraSwitch& camera : pass.cameras) {
        camera.video = false;
        for (const PhoneEntry& phone : pass.phones)
            if (phone.layer == camera.layer) camera.video = true;
    }
    applyRecordedSwitches(pass);
}

void applyRecordedSwitches(const PassContext& pass) {
    for (const CameraSwitch& camera : pass.cameras) setVideoSwitch(camera.layer, camera.video);
}
