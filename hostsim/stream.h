// A layer's stream as hostsim keeps it: a static value, or keyframes in time order.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

using Vec3 = std::array<double, 3>;

// The scripting guide's KeyframeEase: a speed (units a second; along the path for a
// spatial property) and an influence, the share of the segment in percent (0.1 to 100).
struct KeyframeEase {
    double speed = 0;
    double influence = 100.0 / 6;
};

struct Keyframe {
    double time = 0;  // composition seconds
    Vec3 value{};
    // Temporal interpolation on each side: "linear" (a new key's, as in the host), "bezier"
    // (shaped by the eases) or "hold".
    std::string in = "linear", out = "linear";
    // One ease per dimension; a spatial property has one (its speed along the path).
    std::array<KeyframeEase, 3> easeIn{}, easeOut{};
    // A spatial property's tangents, relative to the key's value. While `spatialAutoBezier`
    // holds (a new key's default), the host works them out from the neighbouring keys and
    // these are not used.
    Vec3 spatialIn{}, spatialOut{};
    bool spatialAutoBezier = false;
    bool spatialContinuous = false;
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
    // Position and Point of Interest: the value moves along a path of Bezier curves between
    // keys (key_interpolation.h), at the speed its temporal interpolation gives.
    bool spatial = false;
    // A new key at `time` as the host makes it: the value there, linear in time, and on a
    // spatial property auto-Bezier in space.
    Keyframe newKey(double time) const;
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
