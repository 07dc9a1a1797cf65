#include "host/preview_keys.h"

#include <cmath>
#include <vector>

#include "host/plugin_state.h"
#include "platform/log.h"

namespace {

// About ten seconds of passes: a layer that was deleted takes its keys with it, and no host
// refuses a delete for longer than that.
constexpr int kStrayAttempts = 600;
// Strays beyond this many are given up at once rather than let the list grow.
constexpr size_t kMaxStrays = 256;

std::vector<StrayKey>& strays() {
    return pluginState().strayKeys;
}

// True when the key is settled: removed, gone, or no longer holding our value.
bool removeIfOurs(AegpLayerStream stream, const PreviewKey& key) {
    return deleteKeyframeHolding(key.layer, stream, key.time,
                                 key.valueWritten ? &key.value : nullptr);
}

}  // namespace

void keepStrayKey(AegpLayerH layer, AegpLayerStream stream, double seconds,
                  const StreamValue3* value) {
    if (strays().size() >= kMaxStrays) {
        logLine("[LMV] Temporary keyframe at %.3f left in place: too many to track", seconds);
        return;
    }
    StrayKey stray;
    stray.stream = stream;
    stray.key.layer = layer;
    stray.key.time = seconds;
    stray.key.valueWritten = value != nullptr;
    if (value) stray.key.value = *value;
    stray.key.active = true;
    strays().push_back(stray);
}

void releasePreviewKey(AegpLayerStream stream, PreviewKey& key) {
    if (!key.active) return;
    key.active = false;
    if (!removeIfOurs(stream, key))
        keepStrayKey(key.layer, stream, key.time, key.valueWritten ? &key.value : nullptr);
}

void settlePreviewKeyForRecord(AegpLayerStream stream, PreviewKey& key, AegpLayerH layer,
                               double seconds) {
    if (!key.active) return;
    if (key.layer == layer && std::fabs(key.time - seconds) <= kSameKeyTime) {
        key.active = false;  // the recorded value goes into this very key
        return;
    }
    releasePreviewKey(stream, key);
}

void applyPreviewValue(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value,
                       const AegpTime& time, PreviewKey& key) {
    if (key.active) {
        if (key.layer != layer) {
            releasePreviewKey(stream, key);
        } else if (removeIfOurs(stream, key)) {
            key.active = false;
        } else {
            return;  // still standing: no second one beside it; the next pass tries again
        }
    }
    // A stream without keys takes the value as its own; one with keys gets a temporary key.
    int count = setStaticValueIfUnkeyed(layer, stream, value);
    if (count == kKeyCountUnknown || count == 0) return;
    double t = toSeconds(time);
    if (keyframeAt(layer, stream, t) != KeyAt::Absent) return;  // the user's, or unknown
    switch (insertKeyframe(layer, stream, value, time)) {
        case InsertResult::Written:
            key = {layer, t, value, true, true};
            break;
        case InsertResult::StrayLeft:
            key = {layer, t, value, false, true};
            break;
        case InsertResult::NotWritten:
            break;
    }
}

void retryStrayKeys() {
    for (size_t i = 0; i < strays().size();) {
        StrayKey& stray = strays()[i];
        bool settled = removeIfOurs(stray.stream, stray.key);
        if (!settled && ++stray.attempts >= kStrayAttempts) {
            logLine("[LMV] Temporary keyframe at %.3f could not be removed", stray.key.time);
            settled = true;
        }
        if (settled)
            strays().erase(strays().begin() + static_cast<long>(i));
        else
            ++i;
    }
}

bool strayKeysPending() {
    return !strays().empty();
}
