// A layer's stream as hostsim keeps it: a static value, or keyframes in time order.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

using Vec3 = std::array<double, 3>;

struct Keyframe {
    double time = 0;  // composition seconds
    Vec3 value{};
    std::string in = "linear", out = "linear";
};

// The streams a layer may have, by the host's stream numbers.
enum class StreamId {
    PointOfInterest = 0,  // the anchor point; a camera's point of interest
    Position = 1,
    Rotation = 3,  // Z rotation
    RotateX = 8,
    RotateY = 9,
    Orientation = 10,
    Zoom = 11,
    DepthOfField = 12,
    FocusDistance = 13,
    Aperture = 14,
    BlurLevel = 15,
};
const char* streamName(StreamId id);
std::optional<StreamId> streamByName(const std::string& name);

struct Stream {
    int dimensions = 1;          // 1 or 3
    Vec3 value{};                // the static value, used while there are no keyframes
    std::vector<Keyframe> keys;  // ordered by time
    // An Orientation: from key to key it turns as one rotation, the shortest way
    // (orientation_path.h); other streams go in a straight line.
    bool turnsAsOne = false;
    // The value at a time: the static value, or the keyframes interpolated.
    Vec3 valueAt(double time) const;
    // Its expression, as the scripting guide's Property.expression, expressionEnabled and
    // expressionError describe them. Scripts evaluate it (script/property_model.cpp) in
    // `value` and `valueAtTime(t, false)`; the renderer and the SDK's stream values leave
    // it out (not modelled yet).
    std::string expression;
    bool expressionEnabled = false;
    std::string expressionError;
};

}  // namespace hostsim
