/*
 * Serves the frame rate and duration from a cache in the plug-in's state, asking the host again
 * once the item differs, the entry has aged out or the last read was incomplete.
 */
#include "host/composition_settings.h"

#include "host/host_suites.h"
#include "host/plugin_state.h"

const CompositionSettings* compositionSettings(AegpItemH item, AegpCompH comp) {
    PluginState& s = pluginState();
    CompositionSettingsCache& cache = s.compositionSettings;
    if (cache.valid && cache.item == item && s.idleTick - cache.readAtTick < kSettingsStandTicks)
        return &cache.settings;
    HostSuite<AegpItemSuite> items;
    HostSuite<AegpCompSuite> comps;
    if (!items || !comps) return nullptr;
    CompositionSettings read;
    bool complete = true;
    // A refused value falls back to its default, which this caller still receives.
    if (comps->AEGP_GetCompFramerate(comp, &read.fps) != kAegpNoError) {
        read.fps = 30.0;
        complete = false;
    }
    if (items->AEGP_GetItemDuration(item, &read.duration) != kAegpNoError) {
        read.duration = AegpTime{0, 1};
        complete = false;
    }
    cache.item = item;
    cache.readAtTick = s.idleTick;
    cache.valid = complete;
    cache.settings = read;
    // Points into the cache, so a later read overwrites it.
    return &cache.settings;
}
