// The active composition's frame rate and duration, as phones read them with the timeline. A
// user changes them seldom, so a pass reads them only when the active item changed or the
// last read is kSettingsStandTicks idle calls old (about half a second at most): a change
// reaches phones that much later, and a pass asks the host two calls fewer. (The size is read
// on every frame: a frame rendered for a stale size could be huge.)
#pragma once

#include <cstdint>

#include "host/aegp.h"

inline constexpr int32_t kSettingsStandTicks = 30;

struct CompositionSettings {
    double fps = 30.0;
    AegpTime duration{0, 1};
};

// Kept in the plug-in's state between passes.
struct CompositionSettingsCache {
    AegpItemH item = nullptr;
    int32_t readAtTick = 0;
    bool valid = false;
    CompositionSettings settings;
};

// The settings of `item` (the active composition `comp`), read again when due; null without
// the host's item and composition suites. A read the host refuses is not kept, so the next
// pass asks again.
const CompositionSettings* compositionSettings(AegpItemH item, AegpCompH comp);
