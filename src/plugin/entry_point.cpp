// The entry point's body and the hooks it registers with the host: where the host side and
// the panel are put together.
#include "plugin/entry_point.h"

#include "host/host_suites.h"
#include "host/plugin_state.h"
#include "host/services.h"
#include "panel/panel_controller.h"
#include "platform/com.h"
#include "platform/jpeg_encoder.h"
#include "plugin/idle_hook.h"

namespace {

constexpr char kPluginName[] = "Lumivane";  // menu item, panel match name and title

// Writes two entries, so the host's array must have room for both.
AegpErr GetSnapSizes(AegpPanelRefcon, AegpIntPoint* sizes, int32_t* count) {
    sizes[0] = {320, 240};
    sizes[1] = {480, 360};
    *count = 2;
    return kAegpNoError;
}

AegpErr PopulateFlyout(AegpPanelRefcon, void*, int32_t* count) {
    *count = 0;
    return kAegpNoError;
}

AegpErr DoFlyoutCommand(AegpPanelRefcon, int32_t) {
    return kAegpNoError;
}

}  // namespace

AegpErr CommandHook(AegpGlobalRefcon, AegpHookRefcon, AegpCommand command, AegpHookPriority,
                    AegpBool, AegpBool* handled) {
    PluginState& s = pluginState();
    // The hook is registered for all commands, so others pass through with handled left as it was.
    if (command != s.command) return kAegpNoError;
    if (s.panelSuite) s.panelSuite->AEGP_ToggleVisibility(kPluginName);
    *handled = 1;
    return kAegpNoError;
}

// Besides updating the menu item, this hook notices the panel being shown or hidden and starts or
// stops the servers to match. It compares the host's answer with panelShown, so they change only
// on a transition.
AegpErr UpdateMenuHook(AegpGlobalRefcon, AegpHookRefcon, AegpWindowType) {
    PluginState& s = pluginState();
    AegpErr result = kAegpNoError;
    {
        HostSuite<AegpCommandSuite> commands;
        result = commands ? commands->AEGP_EnableCommand(s.command) : kMissingSuiteError;
        // Without an answer on visibility, the servers and panelShown stay as they are.
        if (!s.panelSuite) return result;
        AegpBool shown = 0, frontmost = 0;
        if (s.panelSuite->AEGP_IsShown(kPluginName, &shown, &frontmost) != kAegpNoError)
            return result;
        if (result == kAegpNoError && commands)
            result = commands->AEGP_CheckMarkMenuCommand(s.command, shown && frontmost);
        // Being shown is enough to keep the servers, while the check mark also needs the panel in
        // front. A panel with shown = 1 and frontmost = 0 loses its mark but goes on serving.
        if (shown) {
            if (!s.panelShown && s.serverEnabled) startServers();
            s.panelShown = true;
        } else if (s.panelShown) {
            stopServers();
            s.panelShown = false;
        }
    }
    return result;
}

AegpErr DeathHook(AegpGlobalRefcon, AegpHookRefcon) {
    PluginState& s = pluginState();
    // The panel is shut down first, while the servers and the panel suite are still there.
    if (s.panel) {
        s.panel->shutdown();
        s.panel.reset();
    }
    stopServers();
    // Balances the AcquireSuite in enterPlugin. Clearing the pointer makes the other hooks' checks
    // skip the suite from here on.
    if (s.panelSuite && s.basic) {
        s.basic->ReleaseSuite(kPanelSuite, kPanelSuiteVersion);
        s.panelSuite = nullptr;
    }
    s.jpegEncoder.reset();
    return kAegpNoError;
}

AegpErr CreatePanelHook(AegpGlobalRefcon, AegpHookRefcon, AegpWindow container, AegpPanelH panel,
                        AegpPanelFunctions* functions, AegpPanelRefcon* panelRefcon) {
    PluginState& s = pluginState();
    // The host builds the panel anew on each show. The old controller goes first: its
    // teardown stops a timer and detaches web tools, which must not be the new panel's.
    if (s.panel) {
        s.panel->shutdown();
        s.panel.reset();
    }
    s.panel = LMVPanelController::create(container);
    if (s.panelSuite) s.panelSuite->AEGP_SetTitle(panel, kPluginName);
    if (s.serverEnabled) startServers();
    // Set here so that the next UpdateMenuHook doesn't see a newly shown panel and start the
    // servers a second time.
    s.panelShown = true;
    // The panel's first look came before the services ran: show their code now, not a
    // refresh period later.
    if (s.panel) s.panel->refreshPhones();
    // The host calls back through these pointers. The refcon set below is a plain pointer to the
    // controller that s.panel owns, so it is valid only until the panel is reset; the three
    // callbacks ignore it.
    functions->GetSnapSizes = GetSnapSizes;
    functions->PopulateFlyout = PopulateFlyout;
    functions->DoFlyoutCommand = DoFlyoutCommand;
    *panelRefcon = reinterpret_cast<AegpPanelRefcon>(s.panel.get());
    return kAegpNoError;
}

// Sets up the state, then the menu command, the hooks and the panel, in that order. After a
// failure the remaining registrations are skipped and that error is returned.
AegpErr enterPlugin(AegpBasicSuite* basic, int32_t, int32_t, AegpPluginId pluginId,
                    AegpGlobalRefcon*) {
    // Must come before pluginState() is filled in, so that nothing from an earlier start carries
    // over.
    startFreshPluginState();
    PluginState& s = pluginState();
    s.pluginId = pluginId;
    s.basic = basic;
    lmv_platform::initComForThisThread();
    AegpErr result = kAegpNoError;
    {
        HostSuite<AegpCommandSuite> commands;
        // The host picks the command number; CommandHook and UpdateMenuHook recognise the menu
        // item by it.
        result = commands ? commands->AEGP_GetUniqueCommand(&s.command) : kMissingSuiteError;
        if (result == kAegpNoError)
            result = commands->AEGP_InsertMenuCommand(s.command, kPluginName, kWindowMenu,
                                                      kMenuInsertSorted);
    }
    if (result == kAegpNoError) {
        HostSuite<AegpRegisterSuite> registry;
        result = registry ? registry->AEGP_RegisterCommandHook(pluginId, kBeforeHost, kAllCommands,
                                                               CommandHook, nullptr)
                          : kMissingSuiteError;
        if (result == kAegpNoError)
            result = registry->AEGP_RegisterUpdateMenuHook(pluginId, UpdateMenuHook, nullptr);
        if (result == kAegpNoError)
            result = registry->AEGP_RegisterDeathHook(pluginId, DeathHook, nullptr);
        if (result == kAegpNoError)
            result = registry->AEGP_RegisterIdleHook(pluginId, IdleHook, nullptr);
    }
    const void* panelSuite = nullptr;
    // The panel suite is optional: if it can't be acquired, result is unchanged and the plug-in
    // loads without a panel. Once acquired, it is held until DeathHook, not released at the end of
    // this call.
    if (basic->AcquireSuite(kPanelSuite, kPanelSuiteVersion, &panelSuite) == 0)
        s.panelSuite = static_cast<const AegpPanelSuite*>(panelSuite);
    if (result == kAegpNoError && s.panelSuite)
        result = s.panelSuite->AEGP_RegisterCreatePanelHook(pluginId, kPluginName, CreatePanelHook,
                                                            nullptr, 1);
    return result;
}
