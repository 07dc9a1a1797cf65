/*
 * Answers questions about a composition's layers, borrowing the host's suites for one call at a
 * time and turning a host refusal into false, null, zero or Unknown. Layer kinds are the one
 * answer kept between calls: layerKind stores them in the plug-in's state under the current idle
 * tick, and isCameraLayer reads through that store. The other reads ask the host afresh.
 */
#include "host/layer_access.h"

#include "host/host_suites.h"
#include "host/plugin_state.h"
#include "platform/utf.h"

bool isCameraLayer(AegpLayerH layer) {
    return layerKind(layer) == LayerKind::Camera;
}

void forgetLayerKinds() {
    pluginState().layerKinds.cameras.clear();
}

LayerKind layerKind(AegpLayerH layer) {
    LayerKindsSeen& seen = pluginState().layerKinds;
    // A new tick empties the list before it is searched, so a kind read in tick 7 never answers in
    // tick 8.
    if (seen.tick != pluginState().idleTick) {
        seen.tick = pluginState().idleTick;
        seen.cameras.clear();
    }
    for (const auto& [known, camera] : seen.cameras)
        if (known == layer) return camera ? LayerKind::Camera : LayerKind::Other;
    HostSuite<AegpLayerSuite> layers;
    AegpObjectType type = -1;
    if (!layer || !layers || layers->AEGP_GetLayerObjectType(layer, &type) != kAegpNoError)
        return LayerKind::Unknown;  // not kept: the next step asks again
    seen.cameras.emplace_back(layer, type == kObjectCamera);
    return type == kObjectCamera ? LayerKind::Camera : LayerKind::Other;
}

bool readLayerCount(AegpCompH comp, int32_t* count) {
    HostSuite<AegpLayerSuite> layers;
    *count = 0;
    return layers && layers->AEGP_GetCompNumLayers(comp, count) == kAegpNoError && *count >= 0;
}

bool compHoldsLayer(AegpCompH comp, AegpLayerH layer, bool* holds) {
    int32_t count = 0;
    if (!readLayerCount(comp, &count)) return false;
    *holds = false;
    for (int32_t i = 0; i < count; ++i) {
        AegpLayerH at = layerAt(comp, i);
        // An unreadable index stops the walk, since it could be the very layer asked for. With
        // three layers and index 1 unreadable, a layer at index 2 gives false, not a wrong "not
        // held".
        if (!at) return false;
        if (at == layer) {
            *holds = true;
            break;
        }
    }
    return true;
}

bool readLayerName(AegpLayerH layer, std::string* name) {
    HostSuite<AegpLayerSuite> layers;
    HostSuite<AegpMemorySuite> memory;
    if (!layers || !memory) return false;
    AegpMemHandle handle = nullptr;
    if (layers->AEGP_GetLayerName(pluginState().pluginId, layer, &handle, nullptr) !=
            kAegpNoError ||
        !handle)
        return false;
    void* pointer = nullptr;
    bool ok = memory->AEGP_LockMemHandle(handle, &pointer) == kAegpNoError;
    if (ok) {
        *name = pointer ? lmv_platform::utf16ToUtf8(static_cast<const char16_t*>(pointer))
                        : std::string();
        memory->AEGP_UnlockMemHandle(handle);
    }
    // The host's handle is freed whether or not the lock worked; the name was copied out before
    // the unlock.
    memory->AEGP_FreeMemHandle(handle);
    return ok;
}

int32_t layerCount(AegpCompH comp) {
    int32_t count = 0;
    return readLayerCount(comp, &count) ? count : 0;
}

AegpLayerH layerAt(AegpCompH comp, int32_t index) {
    HostSuite<AegpLayerSuite> layers;
    AegpLayerH layer = nullptr;
    if (!layers || layers->AEGP_GetCompLayerByIndex(comp, index, &layer) != kAegpNoError)
        return nullptr;
    return layer;
}

void setVideoSwitch(AegpLayerH layer, bool on) {
    HostSuite<AegpLayerSuite> layers;
    if (layers) (void)layers->AEGP_SetLayerFlag(layer, kLayerVideoActive, on ? 1 : 0);
}
