// Keyframe primitives shared by the live preview and the recorder. Each acquires the
// layer's stream, works on it and disposes of it. Times are composition times; a keyframe
// matches a time when it lies within kSameKeyTime of it.
//
// What the host cannot tell us is never taken as "nothing there": a count or a key time that
// cannot be read stops the operation instead of leading to a delete, so a failing host call
// can cost a pass but never the user's keyframes.
#pragma once

#include <array>

#include "host/aegp.h"

// One value of a one- or three-dimensional stream (only the first component counts for
// one-dimensional streams).
using StreamValue3 = std::array<double, 3>;

// Two key times this close are the same time (far below a frame at any rate).
inline constexpr double kSameKeyTime = 1e-4;

// A count the host would not give.
inline constexpr int kKeyCountUnknown = -1;

enum class KeyAt { Absent, Present, Unknown };

enum class InsertResult {
    Written,     // a keyframe at the time holds the value
    NotWritten,  // nothing changed
    StrayLeft,   // a new keyframe stands at the time without the value, and could not be
                 // taken out again
};

// The number of keyframes, or kKeyCountUnknown.
int countKeyframes(AegpLayerH layer, AegpLayerStream stream);
KeyAt keyframeAt(AegpLayerH layer, AegpLayerStream stream, double seconds);
// Deletes every keyframe whose time does not match `seconds`. A key whose time cannot be read
// is kept. True when all that should go went.
bool deleteKeyframesExcept(AegpLayerH layer, AegpLayerStream stream, double seconds);
// Deletes the keyframe at `seconds` only while it still holds `value` (any value when null).
// True when the question is settled: deleted, gone already, or changed by someone else (and
// so no longer ours to delete); false when the host could not tell or refused.
bool deleteKeyframeHolding(AegpLayerH layer, AegpLayerStream stream, double seconds,
                           const StreamValue3* value);
// Only a stream without keyframes takes a static value.
void setStaticValue(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value);
// The same on a stream opened once: its keyframe count (kKeyCountUnknown when it cannot be
// read), and with none, the static value set.
int setStaticValueIfUnkeyed(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value);
// A linear keyframe at `time` holding `value`. A keyframe this call created whose value could
// not be set is deleted again; one that was already there keeps what it had.
InsertResult insertKeyframe(AegpLayerH layer, AegpLayerStream stream, const StreamValue3& value,
                            const AegpTime& time);
// As insertKeyframe; once written, the keyframes strictly between `replaceAfter` and `time`
// are deleted (a take's sets replace what an earlier take left between them). The deletion
// stops at a key whose time cannot be read or that the host will not delete.
InsertResult insertKeyframeReplacing(AegpLayerH layer, AegpLayerStream stream,
                                     const StreamValue3& value, const AegpTime& time,
                                     double replaceAfter);

double toSeconds(const AegpTime& time);
