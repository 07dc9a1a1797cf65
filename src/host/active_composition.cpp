/*
 * Asks the host which composition is active and what its viewer shows. Each function acquires its
 * suites through HostSuite and tests them before use, and a failed host call ends the chain.
 * activeComposition finds the item and leaves the type check to compositionOf.
 */
#include "host/active_composition.h"

#include "host/host_suites.h"

bool compositionOf(AegpItemH item, AegpCompH* comp) {
    HostSuite<AegpItemSuite> items;
    HostSuite<AegpCompSuite> comps;
    AegpItemType type = 0;
    *comp = nullptr;
    return items && comps && item && items->AEGP_GetItemType(item, &type) == kAegpNoError &&
           type == kItemComp && comps->AEGP_GetCompFromItem(item, comp) == kAegpNoError && *comp;
}

// comp is written only once an active item was found, so use it only when this returns true.
bool activeComposition(AegpItemH* item, AegpCompH* comp) {
    HostSuite<AegpItemSuite> items;
    *item = nullptr;
    return items && items->AEGP_GetActiveItem(item) == kAegpNoError && *item &&
           compositionOf(*item, comp);
}

// Not the negation of activeComposition: when a host call fails, both return false.
bool noCompositionActive() {
    HostSuite<AegpItemSuite> items;
    AegpItemH item = nullptr;
    AegpItemType type = 0;
    if (!items || items->AEGP_GetActiveItem(&item) != kAegpNoError) return false;
    return !item || (items->AEGP_GetItemType(item, &type) == kAegpNoError && type != kItemComp);
}

bool viewerPreviewing(AegpItemH item, bool* previewing) {
    HostSuite<AegpItemSuite> items;
    HostSuite<AegpItemViewSuite> views;
    AegpItemView view = nullptr;
    *previewing = false;
    if (!items || items->AEGP_GetItemMRUView(item, &view) != kAegpNoError) return false;
    // No viewer is a valid answer, not a failure.
    if (!view) return true;
    AegpBool flag = 0;
    AegpTime time{0, 1};
    if (!views || views->AEGP_GetItemViewPlaybackTime(view, &flag, &time) != kAegpNoError)
        return false;
    *previewing = flag != 0;
    return true;
}

bool viewerTime(AegpItemH item, AegpTime* time, AegpBool* previewing) {
    HostSuite<AegpItemSuite> items;
    if (!items) return false;
    AegpItemView view = nullptr;
    if (items->AEGP_GetItemMRUView(item, &view) == kAegpNoError && view) {
        HostSuite<AegpItemViewSuite> views;
        if (views && views->AEGP_GetItemViewPlaybackTime(view, previewing, time) == kAegpNoError)
            return true;
    }
    *previewing = 0;
    // Reached with no view, no view suite or a failed playback query; previewing is cleared first
    // because that query may have written it.
    return items->AEGP_GetItemCurrentTime(item, time) == kAegpNoError;
}
