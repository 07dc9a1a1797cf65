// The composition the user is working in, and the time its viewer shows, as every main-pass
// step asks the host for them.
#pragma once

#include "host/aegp.h"

// The composition of an item; false when the item is not a composition.
bool compositionOf(AegpItemH item, AegpCompH* comp);
// The active item when it is a composition; false otherwise.
bool activeComposition(AegpItemH* item, AegpCompH* comp);
// True only when the host says that no composition is active (no item, or another kind);
// false when it could not say.
bool noCompositionActive();
// Whether the item's viewer previews: false with no viewer; false returned when the host
// could not say.
bool viewerPreviewing(AegpItemH item, bool* previewing);
// The time the item's most recently used viewer shows (and whether it previews), else the
// item's current time with previewing false; false when neither can be had.
bool viewerTime(AegpItemH item, AegpTime* time, AegpBool* previewing);
