#include "host/layer_access.h"

#include "host/host_suites.h"
#include "platform/utf.h"

bool isCameraLayer(AegpLayerH layer) {
    HostSuite<AegpLayerSuite> layers;
    AegpObjectType type = -1;
    return layer && layers && layers->AEGP_GetLayerObjectType(layer, &type) == kAegpNoError &&
           type == kObjectCamera;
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
    memory->AEGP_FreeMemHandle(handle);
    return ok;
}

int32_t layerCount(AegpCompH comp) {
    HostSuite<AegpLayerSuite> layers;
    int32_t count = 0;
    if (!layers || layers->AEGP_GetCompNumLayers(comp, &count) != kAegpNoError) return 0;
    return count;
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
