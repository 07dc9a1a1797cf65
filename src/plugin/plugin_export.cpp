// The plug-in file's one exported symbol, named by its property resource.
#include "platform/export.h"
#include "plugin/entry_point.h"

extern "C" LMV_EXPORT AegpErr EntryPointFunc(AegpBasicSuite* basic, int32_t hostMajor,
                                             int32_t hostMinor, AegpPluginId pluginId,
                                             AegpGlobalRefcon* globalRefcon) {
    return enterPlugin(basic, hostMajor, hostMinor, pluginId, globalRefcon);
}
