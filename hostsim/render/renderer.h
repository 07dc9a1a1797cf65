// hostsim's renderer: a composition at a time, through its active camera, into a world laid
// out as the host lays out its worlds (pixels alpha, red, green, blue; rows top to bottom,
// with a row stride larger than the row).
//
// 3D solids are drawn in perspective, depth-tested per pixel; 2D layers flat; the
// composition's background behind. Every pixel comes from the same arithmetic in the same
// order, so a scene gives the same pixels on every run and every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/aegp.h"
#include "hostsim/project.h"

namespace hostsim {

struct World {
    int width = 0, height = 0;
    size_t rowBytes = 0;
    AegpWorldType type = kWorld8;
    std::vector<uint8_t> pixels;  // height * rowBytes
};

// The size of a composition's frame at a downsample factor: the host rounds partial pixels
// up, so a frame never loses its last row or column.
int downsampledSize(int size, int factor);

// How a camera's Orientation (degrees) turns it: its own right, down and forward axes as unit
// vectors in composition space (x right, y down, z into the picture). The SDK guide's
// "Transforms: What Happens First?" (ae-plugins.docsforadobe.dev, AEGP Details) says
// auto-orientation comes first, then Orientation, then the X, Y and Z Rotations; it does not
// say in which order Orientation's own three angles apply. hostsim takes them as the Rotation
// properties go, X then Y then Z: the matrix Rx * Ry * Rz, so a vector is turned about Z
// first. The camera tools' shared math uses this same matrix.
struct CameraAxes {
    Vec3 right, down, forward;
};
CameraAxes orientationAxes(const Vec3& orientationDegrees);

// Where a layer is and which way it faces at `time` as the render places it: after its
// auto-orientation, Orientation, Rotations and parents.
struct LayerFrame {
    Vec3 position;
    CameraAxes axes;
};
LayerFrame layerFrameAt(const Composition& comp, const Layer& layer, double time);

// Renders at `time` with only the layers whose video switch is on; the topmost camera among
// them looks, or the composition's default view when there is none.
World renderComposition(const Composition& comp, double time, int downsampleX, int downsampleY,
                        AegpWorldType type);

}  // namespace hostsim
