// A small rasteriser of our own: scenes here are a handful of flat-coloured quads at a
// quarter of HD, which it draws in well under a millisecond with exact, repeatable results.
// Depth is compared as 1/z, which is linear across the screen for planar polygons, so the
// depth test is perspective-correct without interpolating anything else.
#include "hostsim/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace hostsim {

namespace {

struct Mat3 {
    double m[3][3];
    Vec3 operator*(const Vec3& v) const {
        return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
                m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
                m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
    }
    Mat3 operator*(const Mat3& o) const {
        Mat3 r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) r.m[i][j] += m[i][k] * o.m[k][j];
        return r;
    }
    Mat3 transposed() const {
        Mat3 r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
        return r;
    }
};

Mat3 rotationX(double degrees) {
    double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
Mat3 rotationY(double degrees) {
    double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
Mat3 rotationZ(double degrees) {
    double r = degrees * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// Orientation's matrix (see orientationAxes).
Mat3 orientationRotation(const Vec3& o) {
    return rotationX(o[0]) * rotationY(o[1]) * rotationZ(o[2]);
}

// A layer's own rotation as the host applies it: its Orientation, then its X, Y and Z
// Rotations (a 2D layer has only its Z rotation).
Mat3 layerRotation(const Layer& layer, double time) {
    double z = layer.streams.at(StreamId::Rotation).valueAt(time)[0];
    if (!layer.threeD) return rotationZ(z);
    double x = layer.streams.at(StreamId::RotateX).valueAt(time)[0];
    double y = layer.streams.at(StreamId::RotateY).valueAt(time)[0];
    return orientationRotation(layer.streams.at(StreamId::Orientation).valueAt(time)) *
           rotationX(x) * rotationY(y) * rotationZ(z);
}

Vec3 add(const Vec3& a, const Vec3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// Where the camera is and how it turns the world: camera space looks down +z, x right,
// y down, as the composition's own axes do.
struct View {
    Vec3 position;
    Mat3 worldToCamera;
    double zoom;
};

// Turns +z toward `target` (the host's orient-toward-point-of-interest).
Mat3 lookAt(const Vec3& from, const Vec3& target) {
    Vec3 d = sub(target, from);
    double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length == 0) return rotationX(0);
    Vec3 f{d[0] / length, d[1] / length, d[2] / length};
    double yaw = std::atan2(f[0], f[2]) * 180 / std::numbers::pi;
    double pitch = -std::asin(std::clamp(f[1], -1.0, 1.0)) * 180 / std::numbers::pi;
    return rotationY(yaw) * rotationX(pitch);
}

// Where a layer is and how it is turned in the composition: its own transform, in its
// parent's space when it has one.
struct Placement {
    Vec3 origin;
    Mat3 turn;
};

// The host's order (the SDK guide's "Transforms: What Happens First?"): auto-orientation
// first (toward a camera's point of interest, or along the motion path), then Orientation,
// then the X, Y and Z Rotations; a parent's transform applies to the result (the scripting
// guide's Layer.parent). A point of interest is in the same space as the position. Non-camera
// layers have no anchor point in hostsim, so a parent turns its children about its position.
Placement placementOf(const Composition& comp, const Layer& layer, double time, int depth = 0) {
    const Stream& positionStream = layer.streams.at(StreamId::Position);
    Vec3 position = positionStream.valueAt(time);
    Mat3 turn = layerRotation(layer, time);
    if (layer.type == LayerType::Camera && layer.autoOrient) {
        auto poi = layer.streams.find(StreamId::PointOfInterest);
        Vec3 centre{comp.width / 2.0, comp.height / 2.0, 0};
        turn = lookAt(position, poi != layer.streams.end() ? poi->second.valueAt(time) : centre) *
               turn;
    } else if (layer.alongPath && layer.threeD) {
        // Facing where the path goes next: its direction over a millisecond either side.
        Vec3 ahead =
            sub(positionStream.valueAt(time + 0.001), positionStream.valueAt(time - 0.001));
        turn = lookAt({0, 0, 0}, ahead) * turn;
    }
    Placement own{position, turn};
    // Scripts refuse a loop of parents; the depth guards a project file that has one.
    if (layer.parentId == 0 || depth > 64) return own;
    const Layer* parent = nullptr;
    for (const auto& other : comp.layers)
        if (other->id == layer.parentId) parent = other.get();
    if (!parent) return own;
    Placement above = placementOf(comp, *parent, time, depth + 1);
    return {add(above.origin, above.turn * own.origin), above.turn * own.turn};
}

View cameraView(const Composition& comp, double time) {
    Vec3 centre{comp.width / 2.0, comp.height / 2.0, 0};
    for (const auto& layer : comp.layers) {
        if (layer->type != LayerType::Camera || !layer->video) continue;
        Placement camera = placementOf(comp, *layer, time);
        return {camera.origin, camera.turn.transposed(),
                layer->streams.at(StreamId::Zoom).valueAt(time)[0]};
    }
    // The default view: straight on, from where a new camera would stand.
    double zoom = comp.width * 0.9733;
    return {{centre[0], centre[1], -zoom}, rotationX(0), zoom};
}

struct ScreenPoint {
    double x, y, inverseZ;
};

struct Target {
    World& world;
    std::vector<double>& depth;  // 1/z of the nearest surface drawn, 0 for none
    int bytesPerPixel;
};

// One opaque pixel of `colour` as the world's type stores it (at most 16 bytes).
void pixelBytes(AegpWorldType type, const Vec3& colour, uint8_t out[16]) {
    if (type == kWorld8) {
        out[0] = 255;
        for (int i = 0; i < 3; ++i)
            out[1 + i] = static_cast<uint8_t>(std::lround(std::clamp(colour[i], 0.0, 1.0) * 255));
    } else if (type == kWorld16) {
        uint16_t q[4] = {32768};  // the host's 16-bit range is 0 to 32768
        for (int i = 0; i < 3; ++i)
            q[1 + i] = static_cast<uint16_t>(std::lround(std::clamp(colour[i], 0.0, 1.0) * 32768));
        std::memcpy(out, q, sizeof q);
    } else {
        float f[4] = {1};
        for (int i = 0; i < 3; ++i) f[1 + i] = static_cast<float>(colour[i]);
        std::memcpy(out, f, sizeof f);
    }
}

// Fills a convex polygon; with `depthTested`, only where it is nearer than what is there.
// A pixel is covered when its centre is inside; each row of a convex polygon is one span.
void fillPolygon(Target& t, const std::vector<ScreenPoint>& points, const Vec3& colour,
                 bool depthTested) {
    if (points.size() < 3) return;
    // 1/z over the screen as a plane through three of the points.
    const ScreenPoint &p0 = points[0], &p1 = points[1], &p2 = points[2];
    double det = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    double dzdx = 0, dzdy = 0;
    if (std::fabs(det) > 1e-12) {
        dzdx = ((p1.inverseZ - p0.inverseZ) * (p2.y - p0.y) -
                (p2.inverseZ - p0.inverseZ) * (p1.y - p0.y)) /
               det;
        dzdy = ((p2.inverseZ - p0.inverseZ) * (p1.x - p0.x) -
                (p1.inverseZ - p0.inverseZ) * (p2.x - p0.x)) /
               det;
    }
    double minY = points[0].y, maxY = minY;
    for (const ScreenPoint& p : points) minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    int y0 = std::max(0, static_cast<int>(std::ceil(minY - 0.5)));
    int y1 = std::min(t.world.height - 1, static_cast<int>(std::floor(maxY - 0.5)));
    // One pixel's bytes, made once and copied along each span.
    uint8_t pixel[16];
    pixelBytes(t.world.type, colour, pixel);
    for (int y = y0; y <= y1; ++y) {
        double cy = y + 0.5;
        double left = 1e300, right = -1e300;
        for (size_t i = 0; i < points.size(); ++i) {
            const ScreenPoint& a = points[i];
            const ScreenPoint& b = points[(i + 1) % points.size()];
            if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy)) {
                double x = a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (left > right) continue;
        int x0 = std::max(0, static_cast<int>(std::ceil(left - 0.5)));
        int x1 = std::min(t.world.width - 1, static_cast<int>(std::floor(right - 0.5)));
        uint8_t* row = t.world.pixels.data() + static_cast<size_t>(y) * t.world.rowBytes;
        double* depthRow = t.depth.data() + static_cast<size_t>(y) * t.world.width;
        double inverseZ = p0.inverseZ + dzdx * (x0 + 0.5 - p0.x) + dzdy * (cy - p0.y);
        for (int x = x0; x <= x1; ++x, inverseZ += dzdx) {
            if (depthTested) {
                if (inverseZ <= depthRow[x]) continue;
                depthRow[x] = inverseZ;
            }
            std::memcpy(row + static_cast<size_t>(x) * t.bytesPerPixel, pixel, t.bytesPerPixel);
        }
    }
}

constexpr double kNearPlane = 1.0;  // pixels in front of the camera

// The part of a polygon (camera space) in front of the near plane.
std::vector<Vec3> clipToNearPlane(const std::vector<Vec3>& polygon) {
    std::vector<Vec3> out;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vec3& a = polygon[i];
        const Vec3& b = polygon[(i + 1) % polygon.size()];
        bool aIn = a[2] >= kNearPlane, bIn = b[2] >= kNearPlane;
        if (aIn) out.push_back(a);
        if (aIn != bIn) {
            double t = (kNearPlane - a[2]) / (b[2] - a[2]);
            out.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, kNearPlane});
        }
    }
    return out;
}

std::vector<Vec3> solidCorners(const Layer& layer) {
    double w = layer.width / 2, h = layer.height / 2;
    return {{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}};
}

void drawSolid3d(Target& t, const Composition& comp, const Layer& layer, double time,
                 const View& view, double scaleX, double scaleY) {
    Placement placed = placementOf(comp, layer, time);
    std::vector<Vec3> cameraSpace;
    for (const Vec3& corner : solidCorners(layer))
        cameraSpace.push_back(view.worldToCamera *
                              sub(add(placed.origin, placed.turn * corner), view.position));
    std::vector<ScreenPoint> screen;
    for (const Vec3& p : clipToNearPlane(cameraSpace)) {
        double x = comp.width / 2.0 + view.zoom * p[0] / p[2];
        double y = comp.height / 2.0 + view.zoom * p[1] / p[2];
        screen.push_back({x * scaleX, y * scaleY, 1.0 / p[2]});
    }
    fillPolygon(t, screen, layer.color, true);
}

void drawSolid2d(Target& t, const Composition& comp, const Layer& layer, double time, double scaleX,
                 double scaleY) {
    Placement placed = placementOf(comp, layer, time);
    std::vector<ScreenPoint> screen;
    for (const Vec3& corner : solidCorners(layer)) {
        Vec3 p = add(placed.origin, placed.turn * corner);
        screen.push_back({p[0] * scaleX, p[1] * scaleY, 0});
    }
    fillPolygon(t, screen, layer.color, false);
}

int bytesPerPixel(AegpWorldType type) {
    return type == kWorld8 ? 4 : type == kWorld16 ? 8 : 16;
}

}  // namespace

CameraAxes orientationAxes(const Vec3& orientationDegrees) {
    Mat3 turn = orientationRotation(orientationDegrees);
    return {turn * Vec3{1, 0, 0}, turn * Vec3{0, 1, 0}, turn * Vec3{0, 0, 1}};
}

LayerFrame layerFrameAt(const Composition& comp, const Layer& layer, double time) {
    Placement placed = placementOf(comp, layer, time);
    return {
        placed.origin,
        {placed.turn * Vec3{1, 0, 0}, placed.turn * Vec3{0, 1, 0}, placed.turn * Vec3{0, 0, 1}}};
}

int downsampledSize(int size, int factor) {
    factor = std::max(1, factor);
    return (size + factor - 1) / factor;
}

World renderComposition(const Composition& comp, double time, int downsampleX, int downsampleY,
                        AegpWorldType type) {
    World world;
    world.type = type;
    world.width = downsampledSize(comp.width, downsampleX);
    world.height = downsampledSize(comp.height, downsampleY);
    int bpp = bytesPerPixel(type);
    // Rows padded to 64 bytes and then some, as the host's worlds are: readers must use the
    // stride, never width * bytes.
    world.rowBytes = (static_cast<size_t>(world.width) * bpp + 63) / 64 * 64 + 64;
    world.pixels.assign(world.rowBytes * world.height, 0);
    std::vector<double> depth(static_cast<size_t>(world.width) * world.height, 0.0);
    Target target{world, depth, bpp};
    // The background: one row painted, then copied.
    uint8_t background[16];
    pixelBytes(type, comp.background, background);
    for (int x = 0; x < world.width; ++x)
        std::memcpy(world.pixels.data() + static_cast<size_t>(x) * bpp, background, bpp);
    for (int y = 1; y < world.height; ++y)
        std::memcpy(world.pixels.data() + y * world.rowBytes, world.pixels.data(),
                    static_cast<size_t>(world.width) * bpp);

    double scaleX = 1.0 / std::max(1, downsampleX);
    double scaleY = 1.0 / std::max(1, downsampleY);
    View view = cameraView(comp, time);
    // Bottom layer first. A run of 3D layers shares one depth test; a 2D layer paints over
    // what is below it and starts the next run afresh.
    for (auto it = comp.layers.rbegin(); it != comp.layers.rend(); ++it) {
        const Layer& layer = **it;
        if (layer.type != LayerType::Solid || !layer.video) continue;
        if (layer.threeD) {
            drawSolid3d(target, comp, layer, time, view, scaleX, scaleY);
        } else {
            drawSolid2d(target, comp, layer, time, scaleX, scaleY);
            std::fill(depth.begin(), depth.end(), 0.0);
        }
    }
    return world;
}

}  // namespace hostsim
