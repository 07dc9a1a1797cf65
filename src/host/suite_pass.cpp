/*
 * Keeps the suites acquired during a pass in the plugin state, so that a repeated request reuses
 * them, and releases them together when the pass ends.
 */
#include "host/host_suites.h"

SuitePass::SuitePass() {
    pluginState().suitePassOpen = true;
}

SuitePass::~SuitePass() {
    PluginState& s = pluginState();
    s.suitePassOpen = false;
    for (const PluginState::HeldSuite& held : s.passSuites)
        s.basic->ReleaseSuite(held.name, held.version);
    s.passSuites.clear();
}

// Null with `*inPass` true means the host did not supply the suite.
const void* SuitePass::held(const char* name, int32_t version, bool* inPass) {
    PluginState& s = pluginState();
    *inPass = s.suitePassOpen && s.basic;
    if (!*inPass) return nullptr;
    for (const PluginState::HeldSuite& held : s.passSuites)
        if (held.name == name && held.version == version) return held.suite;
    const void* suite = nullptr;
    if (s.basic->AcquireSuite(name, version, &suite) != 0 || !suite) return nullptr;
    s.passSuites.push_back({name, version, suite});
    return suite;
}
