#include "host/camera_switching.h"

#include <map>

#include "host/active_composition.h"
#include "host/host_suites.h"
#include "host/layer_access.h"
#include "host/phone_bindings.h"
#include "host/plugin_state.h"
#include "phone_link/mjpeg_server.h"

namespace {

constexpr int32_t kPublishEvery = 120;

// A composition that cannot be read for this many passes is gone (deleted with its layers).
constexpr int kRestoreAttempts = 600;

CameraSwitchState& switching() {
    return pluginState().switching;
}

// The active composition, else the last one, else the project's first.
AegpCompH compositionForList() {
    AegpItemH item = nullptr;
    AegpCompH comp = nullptr;
    if (activeComposition(&item, &comp)) {
        switching().lastComposition = comp;
        return comp;
    }
    if (switching().lastComposition) return switching().lastComposition;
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
            switching().lastComposition = comp;
            return comp;
        }
    }
    return nullptr;
}

std::vector<std::string> cameraNames(AegpCompH comp) {
    std::vector<std::string> names;
    for (const IndexedCamera& camera :
         pluginState().cameraIndex.camerasOf(comp, pluginState().idleTick).cameras) {
        std::string name;
        if (readLayerName(camera.layer, &name) && !name.empty()) names.push_back(name);
    }
    return names;
}

// Puts back one composition's saved switches; true when nothing is left to put back. Layers
// the composition no longer holds are passed over; a switch the host refused stays saved.
bool restoreComposition(AegpCompH comp, SavedSwitches& saved) {
    int32_t count = 0;
    if (!readLayerCount(comp, &count)) return ++saved.failedRestores >= kRestoreAttempts;
    HostSuite<AegpLayerSuite> layers;
    if (!layers) return false;
    std::map<AegpLayerH, bool> left;
    for (int32_t i = 0; i < count; ++i) {
        AegpLayerH layer = layerAt(comp, i);
        auto found = saved.layers.find(layer);
        if (!layer || found == saved.layers.end()) continue;
        if (layers->AEGP_SetLayerFlag(layer, kLayerVideoActive, found->second ? 1 : 0) !=
            kAegpNoError)
            left.insert(*found);
    }
    saved.layers.swap(left);
    return saved.layers.empty() || ++saved.failedRestores >= kRestoreAttempts;
}

// Every composition but `keep` gets its switches back.
void restoreOtherCompositions(AegpCompH keep) {
    for (auto it = switching().saved.begin(); it != switching().saved.end();) {
        if (it->first != keep && restoreComposition(it->first, it->second))
            it = switching().saved.erase(it);
        else
            ++it;
    }
}

}  // namespace

bool savedSwitchesPending() {
    return !switching().saved.empty();
}

void restoreSavedSwitches() {
    restoreOtherCompositions(nullptr);
}

void resetCameraListCounter() {
    switching().listCounter = 0;
}

void rememberComposition(AegpCompH comp) {
    switching().lastComposition = comp;
}

void publishCameraList() {
    MJPEGServer* server = getServer();
    // Nobody reads the list while the phones are quiet (see processTick).
    if (!server || !server->isRunning() || server->phonesQuiet()) return;
    if (switching().listCounter == 0) {
        switching().listCounter = 1;
    } else {
        int32_t before = switching().listCounter++;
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
    CameraIndex& index = pluginState().cameraIndex;
    for (const IndexedCamera& camera : index.camerasOf(pass.comp, pluginState().idleTick).cameras) {
        AegpLayerH layer = camera.layer;
        // A list the count did not confirm may name a layer deleted since the sweep read it.
        if (!index.currentThisPass() && !isCameraLayer(layer)) continue;
        AegpLayerFlags flags = 0;
        // A switch that cannot be read counts as on, but is never saved as the user's.
        bool read = layers && layers->AEGP_GetLayerFlags(layer, &flags) == kAegpNoError;
        if (!read) pass.switchesUnread = true;
        bool on = (flags & kLayerVideoActive) != 0;
        pass.cameras.push_back({layer, !read || on, read, on, read});
    }
    for (const ClientInfo& client : clients) {
        if (client.fd < 0) continue;
        std::string cameraName = cameraNameFor(client);
        if (cameraName.empty()) {
            pass.unboundSockets.push_back(client.fd);
            continue;
        }
        AegpLayerH layer = nullptr;
        auto& bindings = phoneCameras().bindings;
        auto binding = bindings.find(client.ip);
        if (binding != bindings.end() && binding->second.layer)
            layer = binding->second.layer;
        else
            layer = findCameraLayerByName(pass.comp, cameraName);
        if (!layer) {
            pass.unboundSockets.push_back(client.fd);
            continue;
        }
        pass.phones.push_back({client.fd, layer, cameraName, client.ip});
    }
}

void switchPhoneCameras(PassContext& pass) {
    restoreOtherCompositions(pass.comp);
    auto saved = switching().saved.find(pass.comp);
    if (pass.phones.empty()) {
        if (saved != switching().saved.end()) {
            for (CameraSwitch& camera : pass.cameras) {
                auto value = saved->second.layers.find(camera.layer);
                if (value != saved->second.layers.end()) {
                    camera.video = value->second;
                    camera.known = true;
                }
            }
            switching().saved.erase(saved);
        }
        applyRecordedSwitches(pass);
        return;
    }
    if (saved == switching().saved.end()) {
        // The user's switches are taken only when every one of them could be read.
        if (pass.switchesUnread) {
            pass.switchingSkipped = true;
            return;
        }
        SavedSwitches& taken = switching().saved[pass.comp];
        for (const CameraSwitch& camera : pass.cameras) taken.layers[camera.layer] = camera.video;
    }
    for (CameraSwitch& camera : pass.cameras) {
        camera.video = false;
        camera.known = true;
        for (const PhoneEntry& phone : pass.phones)
            if (phone.layer == camera.layer) camera.video = true;
    }
    applyRecordedSwitches(pass);
}

void applyRecordedSwitches(const PassContext& pass) {
    // A switch nobody knows is left as it is, and one that is already right is not set.
    for (const CameraSwitch& camera : pass.cameras)
        if (camera.known && !(camera.read && camera.readAs == camera.video))
            setVideoSwitch(camera.layer, camera.video);
}
