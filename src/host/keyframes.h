// Keyframe primitives shared by the live preview and the recorder. Each acquires the
// layer's stream, works on it and disposes of it. Times are composition times; a keyframe
// matches a time when it lies within 1e-4 s of it.
#pragma once

#include <array>

#include "host/aegp.h"
#include "host/phone_bindings.h"

// One value of a one- or three-dimensional stream (only the first component counts for
// one-dimensional streams).
using StreamValue3 = std::array<double, 3>;

int countKeyframes(AegpLayerH layer, AegpLayerStream stream);
bool hasKeyframeAt(AegpLayerH layer, AegpLayerStream stream, double seconds);
void deleteKeyframesAt(AegpLayerH layer, AegpLayerStream stream, double seconds);
void deleteKeyframesExcept(AegpLayerH layer, AegpLayerStream stream, double seconds);
// Only a stream without keyframes takes a static value.
void setStaticValue(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value);
// A linear keyframe at `time` holding `value`; false when the value could not be set.
bool insertKeyframe(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value,
                    const AegpTime& time);
// The live preview: a static value on an unkeyed stream, else one temporary keyframe at t
// that replaces the previous one and never a keyframe the user has at t.
void applyPreviewValue(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value,
                       const AegpTime& time, PreviewKey& key);
// The same for one lens value, only when it changed.
void applyLensValue(AegpLayerH layer, AegpLayerStream stream, double value, bool changed,
                    const AegpTime& time, PreviewKey& key);

double toSeconds(const AegpTime& time);
