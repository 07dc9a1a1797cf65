// The camera tools in a camera's real frame: a camera that orients toward its point of
// interest is turned by the look-at first, then by its Orientation, and the moves go along
// the axes the render shows; a camera the tools cannot follow is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/camera_tools_session.h"
#include "hostsim/render/renderer.h"
#include "pairing/json.h"

namespace {

using hostsim::StreamId;
using hostsim::Vec3;
using CameraToolsFrameTest = lmv_test::CameraToolsSession;

constexpr double kPi = 3.14159265358979323846;

Vec3 along(const Vec3& from, const Vec3& axis, double amount) {
    return {from[0] + axis[0] * amount, from[1] + axis[1] * amount, from[2] + axis[2] * amount};
}

// `v` turned by `degrees` about the unit `axis` (right-handed, as the tools turn).
Vec3 turned(const Vec3& v, const Vec3& axis, double degrees) {
    double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    double d = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
    Vec3 cross{axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
               axis[0] * v[1] - axis[1] * v[0]};
    return {v[0] * c + cross[0] * s + axis[0] * d * (1 - c),
            v[1] * c + cross[1] * s + axis[1] * d * (1 - c),
            v[2] * c + cross[2] * s + axis[2] * d * (1 - c)};
}

Vec3 around(const Vec3& p, const Vec3& pivot, const Vec3& axis, double degrees) {
    Vec3 v = turned({p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]}, axis, degrees);
    return {pivot[0] + v[0], pivot[1] + v[1], pivot[2] + v[2]};
}

// A camera looking at a point off to the side and below, and tilted, panned and rolled by
// its Orientation on top: each move ends where the render's own frame of the camera says,
// and the point of interest goes with it.
TEST_F(CameraToolsFrameTest, OnACameraThatLooksAtItsPointOfInterestMovesGoWhereTheRenderLooks) {
    hostsim::Layer& cam = camera();
    cam.autoOrient = true;
    auto& position = cam.streams.at(StreamId::Position);
    auto& orientation = cam.streams.at(StreamId::Orientation);
    auto& poi = cam.streams.at(StreamId::PointOfInterest);
    const Vec3 p0{300, 200, -1500}, q0{1400, 900, 400}, o0{8, -12, 20};
    const auto& comp = *activeComp().comp;
    struct Case {
        const char* move;
        double amount, tilt;
    };
    const Case cases[] = {{"dollyIn", 300, 0},    {"truckRight", 200, 0}, {"pedestalUp", 150, 0},
                          {"orbitLeft", 70, 0},   {"craneUp", 25, 0},     {"roll", 30, 0},
                          {"pushInTilt", 200, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        position.keys.clear();
        orientation.keys.clear();
        poi.keys.clear();
        position.value = p0;
        poi.value = q0;
        orientation.value = o0;
        activeComp().comp->time = 1;
        hostsim::LayerFrame before = hostsim::layerFrameAt(comp, cam, 1);
        const auto& ax = before.axes;
        Vec3 pivot = along(p0, ax.forward, 1000);
        Vec3 wantPosition = p0;
        hostsim::CameraAxes want = ax;
        auto turnAll = [&](const Vec3& axis, double degrees) {
            want = {turned(ax.right, axis, degrees), turned(ax.down, axis, degrees),
                    turned(ax.forward, axis, degrees)};
        };
        std::string move = c.move;
        if (move == "dollyIn") wantPosition = along(p0, ax.forward, c.amount);
        if (move == "truckRight") wantPosition = along(p0, ax.right, c.amount);
        if (move == "pedestalUp") wantPosition = along(p0, ax.down, -c.amount);
        if (move == "orbitLeft") {
            wantPosition = around(p0, pivot, ax.down, c.amount);
            turnAll(ax.down, c.amount);
        }
        if (move == "craneUp") {
            wantPosition = around(p0, pivot, ax.right, -c.amount);
            turnAll(ax.right, -c.amount);
        }
        if (move == "roll") turnAll(ax.forward, c.amount);
        if (move == "pushInTilt") {
            wantPosition = along(p0, ax.forward, c.amount);
            turnAll(ax.right, c.tilt);
        }
        JsonValue answer =
            call(std::string("lmvMove('Camera 1', '") + c.move + "', " + std::to_string(c.amount) +
                 ", 2, 'linear', 1000, " + std::to_string(c.tilt) + ")");
        ASSERT_TRUE(answer.find("ok") && answer.find("ok")->boolean);
        EXPECT_TRUE(answer.find("pointOfInterest")->boolean);
        hostsim::LayerFrame after = hostsim::layerFrameAt(comp, cam, 3);
        expectVec(after.position, wantPosition, "where the camera ends");
        expectVec(after.axes.right, want.right, "its right");
        expectVec(after.axes.down, want.down, "its down");
        expectVec(after.axes.forward, want.forward, "its forward");
        // Half way, an orbit is on its circle: the pivot still straight ahead.
        if (move == "orbitLeft") {
            hostsim::LayerFrame half = hostsim::layerFrameAt(comp, cam, 2);
            expectVec(along(half.position, half.axes.forward, 1000), pivot, "facing the pivot");
        }
        EXPECT_EQ(hostsim::host().project.undo(), "Camera Moves");
    }
}

// A hand-held take on a camera that looks at a keyed point of interest: the point is smoothed
// with the rest, the page's path carries it, and the host draws what the page previewed.
TEST_F(CameraToolsFrameTest, TheStabilizerSmoothsWhereACameraLooks) {
    camera().autoOrient = true;
    call(
        "var cam = app.project.activeItem.layer('Camera 1'), t, f, times = [], ps = [], qs = [],"
        " os = [];"
        "for (f = 0; f <= 90; f++) { t = f / 30; times.push(t);"
        "  ps.push([500 + 100 * t + 3 * Math.sin(61 * t), 400 + 2 * Math.sin(53 * t), -1500]);"
        "  qs.push([960 + 40 * t + 6 * Math.sin(67 * t), 540 + 5 * Math.sin(59 * t), 0]);"
        "  os.push([0, 0, 0.5 * Math.sin(47 * t)]); }"
        "cam.transform.position.setValuesAtTimes(times, ps);"
        "cam.transform.pointOfInterest.setValuesAtTimes(times, qs);"
        "cam.transform.orientation.setValuesAtTimes(times, os); '{}'");
    JsonValue path = call("lmvPath('Camera 1', 0.5, 2.5)");
    ASSERT_TRUE(path.find("pointOfInterest"));
    EXPECT_EQ(path.find("pointOfInterest")->elements.size(), 61u);
    JsonValue check = call(
        "var cam = app.project.activeItem.layer('Camera 1'), M = LmvCameraMath, i, c, j;"
        "var props = [cam.transform.position, cam.transform.orientation,"
        "             cam.transform.pointOfInterest];"
        "var times = lmvFrameTimes(app.project.activeItem, 0.5, 2.5), ch = [];"
        "for (c = 0; c < 9; c++) ch.push([]);"
        "for (i = 0; i < times.length; i++) for (j = 0; j < 3; j++) {"
        "  var v = props[j].valueAtTime(times[i], true); for (c = 0; c < 3; c++) ch[3 * j + "
        "c].push(v[c]); }"
        "var preview = M.stabilize(ch, 0.7, 0.5, true);"
        "var done = lmvStabilize('Camera 1', 0.5, 2.5, 0.7, 0.5, true);"
        "var drawn = 0, shake = 0;"
        "for (i = 0; i < times.length; i++) for (j = 0; j < 3; j++) {"
        "  var w = props[j].valueAtTime(times[i], true); for (c = 0; c < 3; c++)"
        "    drawn = Math.max(drawn, Math.abs(w[c] - preview.channels[3 * j + c][i])); }"
        "for (i = 1; i + 1 < times.length; i++) {"
        "  var a = props[2].valueAtTime(times[i - 1], true), b = props[2].valueAtTime(times[i], "
        "true),"
        "      d = props[2].valueAtTime(times[i + 1], true);"
        "  shake = Math.max(shake, Math.abs(a[0] - 2 * b[0] + d[0])); }"
        "'{\"drawn\":' + drawn + ',\"shake\":' + shake + ',\"keys\":' +"
        " cam.transform.pointOfInterest.numKeys + ',\"done\":' + done + '}'");
    ASSERT_TRUE(check.find("done") && check.find("done")->find("ok"));
    EXPECT_LT(check.find("drawn")->number, 1e-6) << "the host draws what the page previewed";
    EXPECT_LT(check.find("keys")->number, 91) << "the point's keys were reduced with the rest";
    // The take's point shook by up to 2 * 6 * (1 - cos(67 / 30)) ~ 19 px a frame squared.
    EXPECT_LT(check.find("shake")->number, 3) << "and it no longer shakes";
}

// Cameras the tools cannot follow are refused with what to do, and nothing is written.
TEST_F(CameraToolsFrameTest, ACameraThatOrientsAlongItsPathIsRefusedWithWhatToDo) {
    std::string answer = call(
                             "app.project.activeItem.layer('Camera 1').autoOrient = "
                             "AutoOrientType.ALONG_PATH; lmvMove('Camera 1', 'dollyIn', 100, 1, "
                             "'linear')")
                             .find("error")
                             ->text;
    EXPECT_EQ(answer,
              "The camera \"Camera 1\" orients along its path: the camera tools work on cameras "
              "that orient toward their point of interest or not at all. Set its "
              "Auto-Orientation to Off first.");
    EXPECT_TRUE(camera().streams.at(StreamId::Position).keys.empty());
}

}  // namespace
