#include "hostsim/orientation_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hostsim {

namespace {

struct Quaternion {
    double w, x, y, z;
};

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}
double degrees(double radians) {
    return radians * 180 / std::numbers::pi;
}

// Rx * Ry * Rz as a quaternion.
Quaternion fromAngles(const Vec3& o) {
    double x = radians(o[0]) / 2, y = radians(o[1]) / 2, z = radians(o[2]) / 2;
    return Quaternion{std::cos(x), std::sin(x), 0, 0} * Quaternion{std::cos(y), 0, std::sin(y), 0} *
           Quaternion{std::cos(z), 0, 0, std::sin(z)};
}

// Angles of Rx * Ry * Rz for a unit quaternion; `hint` settles z where only x + z is defined.
Vec3 toAngles(const Quaternion& q, const Vec3& hint) {
    double r00 = 1 - 2 * (q.y * q.y + q.z * q.z), r01 = 2 * (q.x * q.y - q.w * q.z);
    double r02 = 2 * (q.x * q.z + q.w * q.y), r11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    double r12 = 2 * (q.y * q.z - q.w * q.x), r21 = 2 * (q.y * q.z + q.w * q.x);
    double r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    double y = degrees(std::asin(std::clamp(r02, -1.0, 1.0)));
    if (std::hypot(r12, r22) > 1e-9)
        return {degrees(std::atan2(-r12, r22)), y, degrees(std::atan2(-r01, r00))};
    return {degrees(std::atan2(r21, r11)) - hint[2], y, hint[2]};
}

// The angle equal to `angle` nearest to `near`.
double nearest(double angle, double near) {
    double d = std::remainder(angle - near, 360.0);
    return near + d;
}

}  // namespace

Vec3 orientationBetween(const Vec3& a, const Vec3& b, double t) {
    if (t <= 0 || a == b) return a;
    if (t >= 1) return b;
    Vec3 straight{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
    Quaternion p = fromAngles(a), q = fromAngles(b);
    double dot = p.w * q.w + p.x * q.x + p.y * q.y + p.z * q.z;
    if (dot < 0) {  // the other sign of the same rotation: the short way round
        q = {-q.w, -q.x, -q.y, -q.z};
        dot = -dot;
    }
    Quaternion r;
    if (dot > 0.9999995) {
        r = {p.w + (q.w - p.w) * t, p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t,
             p.z + (q.z - p.z) * t};
    } else {
        double angle = std::acos(std::min(dot, 1.0)), s = std::sin(angle);
        double wa = std::sin((1 - t) * angle) / s, wb = std::sin(t * angle) / s;
        r = {p.w * wa + q.w * wb, p.x * wa + q.x * wb, p.y * wa + q.y * wb, p.z * wa + q.z * wb};
    }
    double length = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
    r = {r.w / length, r.x / length, r.y / length, r.z / length};
    // Two sets of angles give every rotation, (x, y, z) and (x + 180, 180 - y, z + 180): the
    // one nearer the straight line, each angle taken nearest to it.
    Vec3 one = toAngles(r, straight);
    Vec3 other{one[0] + 180, 180 - one[1], one[2] + 180};
    auto nearStraight = [&](const Vec3& angles) {
        return Vec3{nearest(angles[0], straight[0]), nearest(angles[1], straight[1]),
                    nearest(angles[2], straight[2])};
    };
    auto distance = [&](const Vec3& angles) {
        return std::fabs(angles[0] - straight[0]) + std::fabs(angles[1] - straight[1]) +
               std::fabs(angles[2] - straight[2]);
    };
    Vec3 first = nearStraight(one), second = nearStraight(other);
    return distance(second) < distance(first) ? second : first;
}

}  // namespace hostsim
