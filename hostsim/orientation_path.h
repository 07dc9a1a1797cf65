// How the host moves an Orientation from one key to the next: as one rotation. Its user guide
// ("Rotate or orient a 3D layer"): the layer "turns as directly as possible to reach the
// specified orientation", where the Rotation properties turn as many times as their values say. So
// two keys a whole turn apart do not turn at all, and keys half a turn or more apart go the short
// way round. Angles are degrees, composed as the renderer composes them (Rx * Ry * Rz, see
// orientationAxes).
#pragma once

#include "hostsim/stream.h"

namespace hostsim {

// The orientation a fraction `t` (0 to 1) of the way from `a` to `b`: the shortest rotation
// between them, spherically interpolated, given as angles nearest to the straight-line
// interpolation of `a` and `b` (so a turn about one axis of less than half a turn gives the
// same angles a straight line would).
Vec3 orientationBetween(const Vec3& a, const Vec3& b, double t);

}  // namespace hostsim
