// Host suites acquired for one operation and released when it ends, as the host expects.
#pragma once

#include "host/aegp.h"
#include "host/plugin_state.h"

// What an operation reports when the host would not give it a suite it needs.
inline constexpr AegpErr kMissingSuiteError = 1;

template <class Suite>
struct SuiteName;
#define LMV_SUITE_NAME(Suite, name, version)         \
    template <>                                      \
    struct SuiteName<Suite> {                        \
        static constexpr const char* kName = name;   \
        static constexpr int32_t kVersion = version; \
    }
LMV_SUITE_NAME(AegpCommandSuite, kCommandSuite, kCommandSuiteVersion);
LMV_SUITE_NAME(AegpRegisterSuite, kRegisterSuite, kRegisterSuiteVersion);
LMV_SUITE_NAME(AegpPanelSuite, kPanelSuite, kPanelSuiteVersion);
LMV_SUITE_NAME(AegpItemSuite, kItemSuite, kItemSuiteVersion);
LMV_SUITE_NAME(AegpItemViewSuite, kItemViewSuite, kItemViewSuiteVersion);
LMV_SUITE_NAME(AegpProjSuite, kProjSuite, kProjSuiteVersion);
LMV_SUITE_NAME(AegpCompSuite, kCompSuite, kCompSuiteVersion);
LMV_SUITE_NAME(AegpLayerSuite, kLayerSuite, kLayerSuiteVersion);
LMV_SUITE_NAME(AegpStreamSuite, kStreamSuite, kStreamSuiteVersion);
LMV_SUITE_NAME(AegpKeyframeSuite, kKeyframeSuite, kKeyframeSuiteVersion);
LMV_SUITE_NAME(AegpMemorySuite, kMemorySuite, kMemorySuiteVersion);
LMV_SUITE_NAME(AegpUtilitySuite, kUtilitySuite, kUtilitySuiteVersion);
LMV_SUITE_NAME(AegpRenderOptionsSuite, kRenderOptionsSuite, kRenderOptionsSuiteVersion);
LMV_SUITE_NAME(AegpRenderSuite, kRenderSuite, kRenderSuiteVersion);
LMV_SUITE_NAME(AegpWorldSuite, kWorldSuite, kWorldSuiteVersion);
#undef LMV_SUITE_NAME

// While one is open (the idle hook's call), each suite is acquired once, at its first use,
// and released when the pass ends: a pass asks the host for a suite once, not at every step.
// Main thread only; passes do not nest.
class SuitePass {
  public:
    SuitePass();
    ~SuitePass();
    SuitePass(const SuitePass&) = delete;
    SuitePass& operator=(const SuitePass&) = delete;

    // The suite as the open pass holds it, acquired now at its first use; null when the host
    // would not give it. `*inPass` is false when no pass is open (and nothing is acquired).
    static const void* held(const char* name, int32_t version, bool* inPass);
};

// One suite for the life of this object (or of the open pass); null (false) when the host
// would not give it.
template <class Suite>
class HostSuite {
  public:
    HostSuite() {
        bool inPass = false;
        suite_ = static_cast<const Suite*>(
            SuitePass::held(SuiteName<Suite>::kName, SuiteName<Suite>::kVersion, &inPass));
        if (inPass) return;  // the pass releases it
        AegpBasicSuite* basic = pluginState().basic;
        const void* pointer = nullptr;
        if (basic && basic->AcquireSuite(SuiteName<Suite>::kName, SuiteName<Suite>::kVersion,
                                         &pointer) == 0) {
            suite_ = static_cast<const Suite*>(pointer);
            owned_ = true;
        }
    }
    ~HostSuite() {
        if (owned_)
            pluginState().basic->ReleaseSuite(SuiteName<Suite>::kName, SuiteName<Suite>::kVersion);
    }
    HostSuite(const HostSuite&) = delete;
    HostSuite& operator=(const HostSuite&) = delete;

    explicit operator bool() const { return suite_ != nullptr; }
    const Suite* operator->() const { return suite_; }

  private:
    const Suite* suite_ = nullptr;
    bool owned_ = false;
};
