// Command, Register and Workspace Panel suites: the plug-in's menu item, its hooks and its
// panel.
#include "hostsim/host.h"
#include "hostsim/playback.h"
#include "hostsim/suites.h"

namespace hostsim {

namespace {

// Each successful call hands out the next number; a failed one uses none up.
AegpErr GetUniqueCommand(AegpCommand* command) {
    HOSTSIM_FAULT("AEGP_GetUniqueCommand");
    if (!command) return kErrParameter;
    *command = host().nextCommand++;
    return 0;
}

AegpErr InsertMenuCommand(AegpCommand command, const char* name, AegpMenuId menu, int32_t after) {
    HOSTSIM_FAULT("AEGP_InsertMenuCommand");
    if (!name) return kErrParameter;
    // The entry starts disabled and unchecked, until EnableCommand and CheckMarkMenuCommand change
    // it. The command number is stored without a check for duplicates.
    host().menu.push_back({command, name, menu, after, false, false});
    return 0;
}

// Finds the first entry with this command, or null if it was never inserted. The pointer leads
// into the host's menu list, so use it at once: a later InsertMenuCommand may move the entries.
MenuEntry* menuEntry(AegpCommand command) {
    for (MenuEntry& entry : host().menu)
        if (entry.command == command) return &entry;
    return nullptr;
}

AegpErr EnableCommand(AegpCommand command) {
    HOSTSIM_FAULT("AEGP_EnableCommand");
    MenuEntry* entry = menuEntry(command);
    if (!entry) return kErrParameter;
    entry->enabled = true;
    return 0;
}

AegpErr CheckMarkMenuCommand(AegpCommand command, AegpBool checked) {
    HOSTSIM_FAULT("AEGP_CheckMarkMenuCommand");
    MenuEntry* entry = menuEntry(command);
    if (!entry) return kErrParameter;
    // Any nonzero value counts as checked.
    entry->checked = checked != 0;
    return 0;
}

AegpErr DoCommand(AegpCommand command) {
    HOSTSIM_FAULT("AEGP_DoCommand");
    // A command that runHostCommand reports as not run comes back as a parameter error.
    return runHostCommand(command) ? 0 : kErrParameter;
}

// Shared by the hooks of which the host keeps just one. The slot is written after both checks, so
// a failed call leaves the earlier hook in place. A second successful call replaces the hook and
// its refcon, yet adds another line to the registrations, which therefore show the calls made and
// not the hooks in force.
template <class Hook>
AegpErr remember(const char* call, Hook hook, Hook* slot, AegpHookRefcon refcon,
                 AegpHookRefcon* refconSlot) {
    if (host().fails(call)) return kErrInjected;
    if (!hook) return kErrParameter;
    host().registrations.push_back(call);
    *slot = hook;
    *refconSlot = refcon;
    return 0;
}

AegpErr RegisterCommandHook(AegpPluginId, AegpHookPriority, AegpCommand command,
                            AegpCommandHook hook, AegpHookRefcon refcon) {
    HOSTSIM_FAULT("AEGP_RegisterCommandHook");
    if (!hook) return kErrParameter;
    host().registrations.push_back("AEGP_RegisterCommandHook");
    // Command hooks are added to a list instead of replacing one another, each with its own
    // command and refcon, so a plug-in may register several.
    host().commandHooks.push_back({command, hook, refcon});
    return 0;
}

AegpErr RegisterUpdateMenuHook(AegpPluginId, AegpUpdateMenuHook hook, AegpHookRefcon refcon) {
    return remember("AEGP_RegisterUpdateMenuHook", hook, &host().updateMenuHook, refcon,
                    &host().updateMenuRefcon);
}

AegpErr RegisterDeathHook(AegpPluginId, AegpDeathHook hook, AegpHookRefcon refcon) {
    return remember("AEGP_RegisterDeathHook", hook, &host().deathHook, refcon, &host().deathRefcon);
}

AegpErr RegisterIdleHook(AegpPluginId, AegpIdleHook hook, AegpHookRefcon refcon) {
    return remember("AEGP_RegisterIdleHook", hook, &host().idleHook, refcon, &host().idleRefcon);
}

// Does not go through remember, because the match name must be checked and stored with the hook.
// There is one set of panel fields, so a second registration replaces the first, and IsShown then
// answers only to the new name.
AegpErr RegisterCreatePanelHook(AegpPluginId, const char* matchName, AegpCreatePanelHook hook,
                                AegpHookRefcon refcon, AegpBool) {
    HOSTSIM_FAULT("AEGP_RegisterCreatePanelHook");
    if (!matchName || !hook) return kErrParameter;
    host().registrations.push_back("AEGP_RegisterCreatePanelHook");
    host().panelMatchName = matchName;
    host().createPanelHook = hook;
    host().createPanelRefcon = refcon;
    return 0;
}

AegpErr SetTitle(AegpPanelH panel, const char* title) {
    HOSTSIM_FAULT("AEGP_SetTitle");
    // The handle must be one the host knows as a panel; a handle of another kind is refused before
    // the title changes.
    if (!host().cell(panel, HandleKind::Panel) || !title) return kErrParameter;
    host().panelTitle = title;
    return 0;
}

AegpErr ToggleVisibility(const char* matchName) {
    HOSTSIM_FAULT("AEGP_ToggleVisibility");
    if (!matchName) return kErrParameter;
    // A false answer from the host becomes a parameter error, so the caller learns that the toggle
    // did not succeed.
    return host().toggleVisibility(matchName) ? 0 : kErrParameter;
}

AegpErr IsShown(const char* matchName, AegpBool* shown, AegpBool* frontmost) {
    HOSTSIM_FAULT("AEGP_IsShown");
    // A name other than the registered panel's is an error, not a "not shown" answer, and the two
    // outputs are then left untouched. On success both get the same value, since the host keeps
    // one flag for the panel.
    if (!matchName || !shown || !frontmost || host().panelMatchName != matchName)
        return kErrParameter;
    *shown = *frontmost = host().panelShown;
    return 0;
}

}  // namespace

// The table is filled by position, so the order must follow the suite's declaration. Null marks a
// function that hostsim does not provide; a plug-in that calls one would crash. The static record
// is built once, and its address stays valid while the program runs.
const AegpCommandSuite* commandSuite() {
    static const AegpCommandSuite suite{
        GetUniqueCommand, InsertMenuCommand,    nullptr,  nullptr, EnableCommand,
        nullptr,          CheckMarkMenuCommand, DoCommand};
    return &suite;
}

const AegpRegisterSuite* registerSuite() {
    // The five nulls keep RegisterIdleHook in the ninth slot; dropping one would make the plug-in
    // call the wrong function.
    static const AegpRegisterSuite suite{RegisterCommandHook,
                                         RegisterUpdateMenuHook,
                                         RegisterDeathHook,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         RegisterIdleHook};
    return &suite;
}

const AegpPanelSuite* panelSuite() {
    // The second slot is null, so SetTitle must stay third.
    static const AegpPanelSuite suite{RegisterCreatePanelHook, nullptr, SetTitle, ToggleVisibility,
                                      IsShown};
    return &suite;
}

}  // namespace hostsim
