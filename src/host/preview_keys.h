// The live preview's temporary keyframes. On a keyed stream the preview shows a phone's
// value as one keyframe at the current time, removed again before the next one.
//
// A preview key belongs to one layer and one stream, and is ours only while it holds the
// value we wrote: it is removed only there and only then, so a user's key at the same time
// or a key the user edited since is never taken. A key that cannot be removed when it must
// go (its phone left, changed camera or composition, the services stopped, the host refused
// the delete) becomes a stray, retried on later passes. Main thread only.
#pragma once

#include "host/aegp.h"
#include "host/keyframes.h"

struct PreviewKey {
    AegpLayerH layer = nullptr;  // the layer it was placed on
    double time = 0;             // composition seconds
    StreamValue3 value{};        // what the preview wrote
    bool valueWritten = true;    // false: the host refused the value and the delete
    bool active = false;         // a key of ours stands there
};

// A keyframe of ours that could not be taken out yet.
struct StrayKey {
    AegpLayerStream stream = 0;
    PreviewKey key;
    int attempts = 0;
};

// Shows `value` on the layer's stream at `time`: a static value on an unkeyed stream, else
// one temporary keyframe that replaces the previous one and never one the user has at t.
void applyPreviewValue(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value,
                       const AegpTime& time, PreviewKey& key);
// Takes the key out, or hands it to the strays when the host will not let it go now; the
// key is inactive afterwards either way.
void releasePreviewKey(AegpLayerStream stream, PreviewKey& key);
// Before a keyframe set is recorded on `layer` at `seconds`: a preview key standing there
// becomes the recorded key; one anywhere else goes.
void settlePreviewKeyForRecord(AegpLayerStream stream, PreviewKey& key, AegpLayerH layer,
                               double seconds);
// A keyframe of ours that could not be taken out: retried on later passes.
void keepStrayKey(AegpLayerH layer, AegpLayerStream stream, double seconds,
                  const StreamValue3* value);
void retryStrayKeys();
bool strayKeysPending();
