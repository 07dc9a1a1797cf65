// The basic suite: every other suite is acquired through it by name and version, and each
// acquisition must be released; hostsim counts both to report what a plug-in left held.
#include <cstring>

#include "hostsim/host.h"
#include "hostsim/suites.h"

namespace hostsim {

namespace {

// One row of the lookup table. The suite record is fetched through a function, so it is asked for
// only when a plug-in acquires it.
struct SuiteEntry {
    const char* name;
    int32_t version;
    const void* (*table)();
};

// Gives each typed getter the same untyped signature, so that all fit in one table. The getter is
// a template argument, so each use is an ordinary function and no function pointer is cast.
template <class Suite, const Suite* (*Get)()>
const void* erase() {
    return Get();
}

const SuiteEntry kSuites[] = {
    {kCommandSuite, kCommandSuiteVersion, erase<AegpCommandSuite, commandSuite>},
    {kRegisterSuite, kRegisterSuiteVersion, erase<AegpRegisterSuite, registerSuite>},
    {kPanelSuite, kPanelSuiteVersion, erase<AegpPanelSuite, panelSuite>},
    {kItemSuite, kItemSuiteVersion, erase<AegpItemSuite, itemSuite>},
    {kItemViewSuite, kItemViewSuiteVersion, erase<AegpItemViewSuite, itemViewSuite>},
    {kProjSuite, kProjSuiteVersion, erase<AegpProjSuite, projSuite>},
    {kCompSuite, kCompSuiteVersion, erase<AegpCompSuite, compSuite>},
    {kLayerSuite, kLayerSuiteVersion, erase<AegpLayerSuite, layerSuite>},
    {kStreamSuite, kStreamSuiteVersion, erase<AegpStreamSuite, streamSuite>},
    {kKeyframeSuite, kKeyframeSuiteVersion, erase<AegpKeyframeSuite, keyframeSuite>},
    {kMemorySuite, kMemorySuiteVersion, erase<AegpMemorySuite, memorySuite>},
    {kUtilitySuite, kUtilitySuiteVersion, erase<AegpUtilitySuite, utilitySuite>},
    {kRenderOptionsSuite, kRenderOptionsSuiteVersion,
     erase<AegpRenderOptionsSuite, renderOptionsSuite>},
    {kRenderSuite, kRenderSuiteVersion, erase<AegpRenderSuite, renderSuite>},
    {kWorldSuite, kWorldSuiteVersion, erase<AegpWorldSuite, worldSuite>},
};

// The host's "suite not found" answer.
constexpr int32_t kSuiteNotFound = 0x21534E46;  // '!SNF'

int32_t AcquireSuite(const char* name, int32_t version, const void** suite) {
    if (!name || !suite) return kErrParameter;
    *suite = nullptr;
    // The suite's own name is the fault key, so a single suite can be made to fail. The output is
    // already null by then, as it is on each later failure.
    if (host().fails(name)) return kErrInjected;
    for (const SuiteEntry& entry : kSuites) {
        // The version must match exactly; a known name with another version ends as not found.
        if (std::strcmp(entry.name, name) != 0 || entry.version != version) continue;
        *suite = entry.table();
        // Counted by name alone; the first acquisition creates the entry at 1.
        ++host().suitesHeld[name];
        return 0;
    }
    return kSuiteNotFound;
}

int32_t ReleaseSuite(const char* name, int32_t version) {
    if (!name) return kErrParameter;
    auto held = host().suitesHeld.find(name);
    // Refuses a release without a matching acquisition, so the count cannot go below zero.
    if (held == host().suitesHeld.end() || held->second == 0) return kErrRefused;
    (void)version;
    // Dropping the entry at zero keeps handlesJson's list to suites still held.
    if (--held->second == 0) host().suitesHeld.erase(held);
    return 0;
}

// Only acquiring and releasing are provided; the other slots are null and must not be called.
AegpBasicSuite basic{AcquireSuite, ReleaseSuite, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

AegpBasicSuite* Host::basicSuite() {
    return &basic;
}

}  // namespace hostsim
