#include "hostsim/key_interpolation.h"

#include <algorithm>
#include <cmath>

#include "hostsim/orientation_path.h"

namespace hostsim {

namespace {

Vec3 plus(const Vec3& a, const Vec3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 scaled(const Vec3& a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
double length(const Vec3& a) {
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

Vec3 bezierPoint(const Vec3 (&c)[4], double u) {
    double v = 1 - u;
    Vec3 p{};
    for (size_t d = 0; d < 3; ++d)
        p[d] = v * v * v * c[0][d] + 3 * v * v * u * c[1][d] + 3 * v * u * u * c[2][d] +
               u * u * u * c[3][d];
    return p;
}

// One side of a segment's temporal curve, in the segment's own units: the handle's reach (a
// share of the duration) and its rise (a share of the change).
struct Handle {
    double reach, rise;
};

// A side's handle from its interpolation and ease; `change` is the value's change over the
// segment, `duration` its length in seconds.
Handle handleOf(const std::string& interpolation, const KeyframeEase& ease, double change,
                double duration) {
    double steady = duration > 0 ? change / duration : 0;
    double speed = interpolation == "bezier" ? ease.speed : steady;
    double reach =
        interpolation == "bezier" ? std::clamp(ease.influence, 0.1, 100.0) / 100 : 1.0 / 3;
    double rise = change != 0 ? speed * reach * duration / change : reach;
    return {reach, rise};
}

// How far (0 at the first key, 1 at the second) a temporal Bezier has come at the share `u`
// of the segment's time. Its x handles lie in [0, 1]; the curve's time is found by halving.
double progressAt(const Handle& out, const Handle& in, double u) {
    double x1 = out.reach, x2 = 1 - in.reach, y1 = out.rise, y2 = 1 - in.rise;
    auto cubic = [](double p1, double p2, double s) {
        double r = 1 - s;
        return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
    };
    double low = 0, high = 1;
    for (int i = 0; i < 50; ++i) {
        double middle = (low + high) / 2;
        (cubic(x1, x2, middle) < u ? low : high) = middle;
    }
    return cubic(y1, y2, (low + high) / 2);
}

// How far along a segment from key `a` to key `b` the value has come at the share `u` of its
// time, by the eases of `dimension`; `change` is what the value changes by in their units.
double temporalShare(const Keyframe& a, const Keyframe& b, size_t dimension, double change,
                     double duration, double u) {
    if (a.out == "linear" && b.in == "linear") return u;
    return progressAt(handleOf(a.out, a.easeOut[dimension], change, duration),
                      handleOf(b.in, b.easeIn[dimension], change, duration), u);
}

// A spatial segment: the path from key to key, walked by distance along it.
Vec3 spatialValue(const Stream& s, size_t first, double u, double duration) {
    const Keyframe& a = s.keys[first];
    const Keyframe& b = s.keys[first + 1];
    Vec3 ignored{}, outA{}, inB{};
    spatialTangents(s, first, &ignored, &outA);
    spatialTangents(s, first + 1, &inB, &ignored);
    const Vec3 c[4] = {a.value, plus(a.value, outA), plus(b.value, inB), b.value};
    if (length(outA) == 0 && length(inB) == 0) {  // a straight line, walked evenly
        double share = temporalShare(a, b, 0, length(minus(b.value, a.value)), duration, u);
        return plus(a.value, scaled(minus(b.value, a.value), share));
    }
    // Lengths along the curve at even steps of its parameter.
    constexpr int kSteps = 64;
    double lengths[kSteps + 1] = {0};
    Vec3 previous = c[0];
    for (int i = 1; i <= kSteps; ++i) {
        Vec3 p = bezierPoint(c, static_cast<double>(i) / kSteps);
        lengths[i] = lengths[i - 1] + length(minus(p, previous));
        previous = p;
    }
    double total = lengths[kSteps];
    double share = temporalShare(a, b, 0, total, duration, u);
    if (total <= 0) return a.value;
    double wanted = std::clamp(share, 0.0, 1.0) * total;
    int step = static_cast<int>(std::upper_bound(lengths, lengths + kSteps + 1, wanted) - lengths);
    step = std::clamp(step, 1, kSteps);
    double span = lengths[step] - lengths[step - 1];
    double within = span > 0 ? (wanted - lengths[step - 1]) / span : 0;
    double parameter = (step - 1 + within) / kSteps;
    // Beyond the curve's ends (an ease that overshoots) the value goes on along the end's line.
    if (share < 0 || share > 1) {
        Vec3 direction = scaled(minus(b.value, a.value), 1.0 / total);
        return share < 0 ? plus(a.value, scaled(direction, share * total))
                         : plus(b.value, scaled(direction, (share - 1) * total));
    }
    return bezierPoint(c, parameter);
}

}  // namespace

void spatialTangents(const Stream& s, size_t index, Vec3* in, Vec3* out) {
    const Keyframe& k = s.keys[index];
    if (!k.spatialAutoBezier) {
        *in = k.spatialIn;
        *out = k.spatialOut;
        return;
    }
    *in = *out = Vec3{};
    if (index == 0 || index + 1 >= s.keys.size()) return;
    const Vec3& previous = s.keys[index - 1].value;
    const Vec3& next = s.keys[index + 1].value;
    double before = length(minus(k.value, previous)), after = length(minus(next, k.value));
    if (before + after <= 0) return;
    Vec3 across = minus(next, previous);
    *out = scaled(across, after / (before + after) / 3);
    *in = scaled(across, -before / (before + after) / 3);
}

Vec3 valueBetweenKeys(const Stream& s, size_t first, double time) {
    const Keyframe& a = s.keys[first];
    const Keyframe& b = s.keys[first + 1];
    double duration = b.time - a.time;
    double u = duration > 0 ? (time - a.time) / duration : 1.0;
    if (a.out == "hold") return a.value;
    if (s.spatial) return spatialValue(s, first, u, duration);
    if (s.turnsAsOne) {
        double widest = 0;
        for (size_t d = 0; d < 3; ++d)
            widest = std::max(widest, std::fabs(b.value[d] - a.value[d]));
        return orientationBetween(a.value, b.value, temporalShare(a, b, 0, widest, duration, u));
    }
    Vec3 value{};
    for (size_t d = 0; d < 3; ++d) {
        double change = b.value[d] - a.value[d];
        value[d] = a.value[d] + change * temporalShare(a, b, d, change, duration, u);
    }
    return value;
}

}  // namespace hostsim
