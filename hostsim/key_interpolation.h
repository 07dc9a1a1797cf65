// How the host moves a property from one key to the next.
//
// Temporal (the scripting guide's Property.setInterpolationTypeAtKey, setTemporalEaseAtKey and
// the KeyframeEase object): "linear" keeps a steady speed, "hold" keeps the first key's value,
// "bezier" follows a cubic curve of value against time whose handles leave each key at the
// ease's speed and reach over its influence (a share of the segment). A linear side of a
// Bezier segment is handled as an ease at the segment's steady speed with a third of it (the
// guide does not say what the host does there).
//
// Spatial (Position and Point of Interest; setSpatialTangentsAtKey, setSpatialAutoBezierAtKey):
// the value travels along a cubic Bezier from key to key, whose handles are the keys'
// tangents; the speed along that path is the temporal curve's, so a linear key travels its
// path at a steady speed. An auto-Bezier key, a new key's default in the host, takes its
// tangents from its neighbours: parallel to the line from the previous key to the next, each a
// third of the way to its own neighbour in proportion (the guide gives no formula, this one is
// ours); the first and last keys have none.
//
// Orientation turns as one rotation (orientation_path.h); a Bezier segment of it follows its
// first dimension's ease, as a share of the turn (our choice: the guide is silent).
#pragma once

#include <cstddef>

#include "hostsim/stream.h"

namespace hostsim {

// The value of `stream` at `time`, which lies between its keys `first` and `first` + 1.
Vec3 valueBetweenKeys(const Stream& stream, size_t first, double time);

// The tangents the host uses for key `index` of a spatial stream: its own, or the auto-Bezier
// ones while that is on.
void spatialTangents(const Stream& stream, size_t index, Vec3* in, Vec3* out);

}  // namespace hostsim
