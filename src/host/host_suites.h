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

// One suite for the life of this object; null (false) when the host would not give it.
template <class Suite>
class HostSuite {
  public:
    HostSuite() {
        AegpBasicSuite* basic = pluginState().basic;
        const void* pointer = nullptr;
        if (basic &&
            basic->AcquireSuite(SuiteName<Suite>::kName, SuiteName<Suite>::kVersion, &pointer) == 0)
            suite_ = static_cast<const Suite*>(pointer);
    }
    ~HostSuite() {
        if (suite_)
            pluginState().basic->ReleaseSuite(SuiteName<Suite>::kName, SuiteName<Suite>::kVersion);
    }
    HostSuite(const HostSuite&) = delete;
    HostSuite& operator=(const HostSuite&) = delete;

    explicit operator bool() const { return suite_ != nullptr; }
    const Suite* operator->() const { return suite_; }

  private:
    const Suite* suite_ = nullptr;
};
