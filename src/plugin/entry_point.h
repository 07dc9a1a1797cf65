// The hooks the plug-in registers with the host, and the entry point's body. All run on the
// host's main thread. The exported symbol itself is in plugin_export.cpp, so that tests can
// link this module and drive it like the host does.
#pragma once

#include "host/aegp.h"

AegpErr enterPlugin(AegpBasicSuite* basic, int32_t hostMajor, int32_t hostMinor,
                    AegpPluginId pluginId, AegpGlobalRefcon* globalRefcon);

AegpErr CommandHook(AegpGlobalRefcon, AegpHookRefcon, AegpCommand command,
                    AegpHookPriority priority, AegpBool alreadyHandled, AegpBool* handled);
AegpErr UpdateMenuHook(AegpGlobalRefcon, AegpHookRefcon, AegpWindowType activeWindow);
AegpErr DeathHook(AegpGlobalRefcon, AegpHookRefcon);
AegpErr CreatePanelHook(AegpGlobalRefcon, AegpHookRefcon, AegpWindow container, AegpPanelH panel,
                        AegpPanelFunctions* functions, AegpPanelRefcon* panelRefcon);
