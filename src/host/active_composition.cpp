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

bool activeComposition(AegpItemH* item, AegpCompH* comp) {
    HostSuite<AegpItemSuite> items;
    *item = nullptr;
    return items && items->AEGP_GetActiveItem(item) == kAegpNoError && *item &&
           compositionOf(*item, comp);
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
    return items->AEGP_GetItemCurrentTime(item, time) == kAegpNoError;
}
