// How the host moves an Orientation from one key to the next: as one rotation, "as directly as
// possible" (the host's user guide on Orientation, against the Rotation properties, which turn
// as many times as their values say). So two keys a whole turn apart do not turn at all, and
// keys half a turn or more apart go the short way round. Angles are degrees, composed as the
// renderer composes them (Rx * Ry * Rz, see orientationAxes).
#pragma once

#include "hostsim/stream.h"

namespace hostsim {

// The orientation a fraction `t` (0 to 1) of the way from `a` to `b`: the shortest rotation
// between them, spherically interpolated, given as angles nearest to the straight-line
// interpolation of `a` and `b` (so a turn about one axis of less than half a turn gives the
// same angles a straight line would).
Vec3 orientationBetween(const Vec3& a, const Vec3& b, double t);

}  // namespace hostsim
