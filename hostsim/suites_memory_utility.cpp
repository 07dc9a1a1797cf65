// Memory and Utility suites: memory handles the host allocates for names and script texts,
// which the plug-in must free; script execution.
#include "hostsim/host.h"
#include "hostsim/script/script_engine.h"
#include "hostsim/suites.h"

namespace hostsim {

namespace {

AegpErr FreeMemHandle(AegpMemHandle handle) {
    HOSTSIM_FAULT("AEGP_FreeMemHandle");
    HandleCell* cell = host().cell(handle, HandleKind::Memory);
    if (!cell) return kErrParameter;
    host().freeCell(cell);
    return 0;
}

AegpErr LockMemHandle(AegpMemHandle handle, void** pointer) {
    HOSTSIM_FAULT("AEGP_LockMemHandle");
    HandleCell* cell = host().cell(handle, HandleKind::Memory);
    if (!cell || !pointer) return kErrParameter;
    ++cell->locks;
    // NUL-terminated: the strings keep one after the text.
    *pointer =
        cell->wide ? static_cast<void*>(cell->text.data()) : static_cast<void*>(cell->bytes.data());
    return 0;
}

AegpErr UnlockMemHandle(AegpMemHandle handle) {
    HOSTSIM_FAULT("AEGP_UnlockMemHandle");
    HandleCell* cell = host().cell(handle, HandleKind::Memory);
    if (!cell || cell->locks == 0) return kErrParameter;
    --cell->locks;
    return 0;
}

AegpErr ExecuteScript(AegpPluginId, const char* script, const AegpBool systemCodePage,
                      AegpMemHandle* result, AegpMemHandle* error) {
    HOSTSIM_FAULT("AEGP_ExecuteScript");
    if (!script) return kErrParameter;
    if (result) *result = nullptr;
    if (error) *error = nullptr;
    ScriptOutcome outcome = runScript(script, systemCodePage != 0);
    // The result on success, the error text on failure: the other handle stays null.
    AegpMemHandle* out = outcome.ok ? result : error;
    if (out) *out = newByteHandle(outcome.text);
    return outcome.ok ? 0 : kErrGeneric;
}

}  // namespace

AegpMemHandle newTextHandle(const std::u16string& text) {
    HandleCell* cell = host().newCell(HandleKind::Memory, 0);
    cell->text = text;
    return reinterpret_cast<AegpMemHandle>(cell);
}

AegpMemHandle newByteHandle(const std::string& text) {
    HandleCell* cell = host().newCell(HandleKind::Memory, 0);
    cell->bytes = text;
    cell->wide = false;
    return reinterpret_cast<AegpMemHandle>(cell);
}

const AegpMemorySuite* memorySuite() {
    static const AegpMemorySuite suite{nullptr, FreeMemHandle, LockMemHandle, UnlockMemHandle};
    return &suite;
}

const AegpUtilitySuite* utilitySuite() {
    static const AegpUtilitySuite suite = [] {
        AegpUtilitySuite s{};
        s.AEGP_ExecuteScript = ExecuteScript;
        return s;
    }();
    return &suite;
}

}  // namespace hostsim
