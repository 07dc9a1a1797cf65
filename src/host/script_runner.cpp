#include "host/script_runner.h"

#include "host/host_suites.h"
#include "host/layer_access.h"
#include "platform/log.h"

namespace {

// A host text handle locked for the life of this object; `text` may be null.
class LockedText {
  public:
    LockedText(const AegpMemorySuite* memory, AegpMemHandle handle)
        : memory_(memory), handle_(handle) {
        void* pointer = nullptr;
        locked_ = memory->AEGP_LockMemHandle(handle, &pointer) == kAegpNoError;
        if (locked_) text = static_cast<const char*>(pointer);
    }
    ~LockedText() {
        if (locked_) memory_->AEGP_UnlockMemHandle(handle_);
    }
    LockedText(const LockedText&) = delete;
    LockedText& operator=(const LockedText&) = delete;

    const char* text = nullptr;

  private:
    const AegpMemorySuite* memory_;
    AegpMemHandle handle_;
    bool locked_ = false;
};

}  // namespace

bool ScriptRunner::run(const char* script, std::string* result, bool platformEncoding) {
    HostSuite<AegpUtilitySuite> utility;
    HostSuite<AegpMemorySuite> memory;
    if (!utility || !memory) return false;
    bool failed = false;
    AegpMemHandle resultHandle = nullptr;
    AegpMemHandle errorHandle = nullptr;
    forgetLayerKinds();  // the script may change any layer
    // The call's own code says nothing the handles do not: a failed script comes back as
    // an error text.
    (void)utility->AEGP_ExecuteScript(pluginState().pluginId, script, platformEncoding ? 1 : 0,
                                      &resultHandle, &errorHandle);
    if (errorHandle) {
        {
            LockedText error(memory.operator->(), errorHandle);
            if (error.text) logLine("[LMV] Script error: %s", error.text);
            failed = error.text && *error.text;
        }
        memory->AEGP_FreeMemHandle(errorHandle);
    }
    if (resultHandle) {
        if (result) {
            LockedText text(memory.operator->(), resultHandle);
            if (text.text) *result = text.text;
        }
        memory->AEGP_FreeMemHandle(resultHandle);
    }
    return !failed;
}
