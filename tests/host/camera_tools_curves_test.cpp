// The camera tools on the host's curves: hostsim draws keys as the host does (a new Position
// key is auto-Bezier in space, eases shape time), so what the tools promise must hold on
// the curve the host draws between the keys they write.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/camera_tools_session.h"
#include "pairing/json.h"

namespace {

using hostsim::StreamId;
using hostsim::Vec3;
using CameraToolsCurvesTest = lmv_test::CameraToolsSession;

constexpr char kPosition[] =
    "var p = app.project.activeItem.layer('Camera 1').transform.position; ";

// A truck beside the user's keys: the user's last key is where the move starts, and the
// host would make it auto-Bezier towards the move's end and bow the truck. The tools' keys
// are straight and steady, and the user's own path into the move keeps its shape.
TEST_F(CameraToolsCurvesTest, AMoveBesideKeyedAnimationGoesWhereItPromised) {
    auto& position = camera().streams.at(StreamId::Position);
    const Vec3 p0 = position.value;
    call(std::string(kPosition) + "p.setValuesAtTimes([0, 1], [[" + std::to_string(p0[0]) + ", " +
         std::to_string(p0[1] - 300) + ", " + std::to_string(p0[2]) + "], p.value]); '{}'");
    ASSERT_EQ(position.keys.size(), 2u);
    Vec3 userPath[3] = {position.valueAt(0.25), position.valueAt(0.5), position.valueAt(0.75)};

    activeComp().comp->time = 1;
    JsonValue answer = call("lmvMove('Camera 1', 'truckRight', 400, 2, 'linear', 1000, 0)");
    ASSERT_TRUE(answer.find("ok") && answer.find("ok")->boolean);
    EXPECT_EQ(answer.find("keys")->number, 2);
    for (int f = 0; f <= 60; ++f) {
        double t = 1 + f / 30.0;
        expectVec(position.valueAt(t), {p0[0] + 400 * (t - 1) / 2, p0[1], p0[2]},
                  "the truck at " + std::to_string(t) + " s");
    }
    for (int i = 0; i < 3; ++i)
        expectVec(position.valueAt(0.25 * (i + 1)), userPath[i], "the user's own path");
}

// An eased straight move is two eased keys, as an artist keys it, and the host's curve
// between them is the easing the page draws.
TEST_F(CameraToolsCurvesTest, AnEasedMoveIsTwoEasedKeysOnTheEasingsCurve) {
    auto& position = camera().streams.at(StreamId::Position);
    struct Case {
        const char* easing;
        const char* eases;  // the first key's way out, the last one's way in: speed/influence
        double (*curve)(double);
    };
    const Case cases[] = {
        {"easeInOut", "6613 0/33.333 6613 0/33.333", [](double u) { return u * u * (3 - 2 * u); }},
        {"easeIn", "6613 0/33.333 6613 500/33.333", [](double u) { return u * u; }},
        {"easeOut", "6613 500/33.333 6613 0/33.333",
         [](double u) { return 1 - (1 - u) * (1 - u); }},
        {"linear", "6612 0/16.667 6612 0/16.667", [](double u) { return u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.easing);
        position.keys.clear();
        const Vec3 p0 = position.value;
        activeComp().comp->time = 1;
        JsonValue answer = call(std::string("lmvMove('Camera 1', 'dollyIn', 500, 2, '") + c.easing +
                                "', 1000, 0)");
        ASSERT_TRUE(answer.find("ok") && answer.find("ok")->boolean);
        EXPECT_EQ(answer.find("keys")->number, 2);
        JsonValue shape =
            call(std::string(kPosition) +
                 "var a = p.keyOutTemporalEase(1)[0], b = p.keyInTemporalEase(2)[0];"
                 "'{\"shape\":\"' + p.keyOutInterpolationType(1) + ' ' + a.speed.toFixed(0) + '/' +"
                 " a.influence.toFixed(3) + ' ' + p.keyInInterpolationType(2) + ' ' +"
                 " b.speed.toFixed(0) + '/' + b.influence.toFixed(3) + '\"}'");
        EXPECT_EQ(shape.find("shape")->text, c.eases);
        for (int f = 0; f <= 60; ++f) {
            double u = f / 60.0;
            expectVec(position.valueAt(1 + 2 * u), {p0[0], p0[1], p0[2] + 500 * c.curve(u)},
                      "frame " + std::to_string(f));
        }
    }
}

// A hand-held take stabilized into fewer keys: on the curve the host draws through them, every
// frame is what the page previewed and within the tolerance of the smoothed take.
TEST_F(CameraToolsCurvesTest, AReducedTakeKeepsItsToleranceOnTheHostsCurve) {
    // The take as a phone leaves it: a key on every frame, the host's default interpolation.
    call(std::string(kPosition) +
         "var o = app.project.activeItem.layer('Camera 1').transform.orientation, times = [],"
         " ps = [], os = [], f, t;"
         "for (f = 0; f <= 90; f++) { t = f / 30; times.push(t);"
         "  ps.push([500 + 150 * t + 4 * Math.sin(57 * t), 300 + 80 * t * t + 3 * Math.sin(71 * t),"
         "           -900 + 40 * Math.sin(2 * t)]);"
         "  os.push([6 * t + 0.8 * Math.sin(63 * t), 25 * t + Math.sin(49 * t), 2 * Math.sin(3 * "
         "t)]); }"
         "p.setValuesAtTimes(times, ps); o.setValuesAtTimes(times, os); '{}'");
    const double tolerance = 0.5;
    JsonValue check = call(
        std::string(kPosition) +
        "var o = app.project.activeItem.layer('Camera 1').transform.orientation, M = LmvCameraMath;"
        "var times = lmvFrameTimes(app.project.activeItem, 0.5, 2.5), ch = [[], [], [], [], [], "
        "[]], i, c;"
        "for (i = 0; i < times.length; i++) { var a = p.valueAtTime(times[i], true),"
        "  b = o.valueAtTime(times[i], true); for (c = 0; c < 3; c++) { ch[c].push(a[c]);"
        "  ch[c + 3].push(b[c]); } }"
        "var preview = M.stabilize(ch, 0.6, " +
        std::to_string(tolerance) +
        ", true);"
        "var done = lmvStabilize('Camera 1', 0.5, 2.5, 0.6, " +
        std::to_string(tolerance) +
        ", true);"
        "var drawn = 0, smoothed = 0;"
        "for (i = 0; i < times.length; i++) { var q = p.valueAtTime(times[i], true),"
        "  r = o.valueAtTime(times[i], true); for (c = 0; c < 3; c++) {"
        "  drawn = Math.max(drawn, Math.abs(q[c] - preview.channels[c][i]),"
        "                   Math.abs(r[c] - preview.channels[c + 3][i]));"
        "  smoothed = Math.max(smoothed, Math.abs(q[c] - preview.smoothed[c][i]),"
        "                      Math.abs(r[c] - preview.smoothed[c + 3][i])); } }"
        "'{\"kept\":' + preview.kept.length + ',\"frames\":' + times.length + ',\"drawn\":' +"
        " drawn + ',\"smoothed\":' + smoothed + ',\"done\":' + done + '}'");
    ASSERT_TRUE(check.find("done") && check.find("done")->find("ok"));
    EXPECT_LT(check.find("kept")->number, check.find("frames")->number / 2) << "keys were reduced";
    EXPECT_LT(check.find("drawn")->number, 1e-6) << "the host draws what the page previewed";
    EXPECT_LE(check.find("smoothed")->number, tolerance + 1e-9);
}

}  // namespace
