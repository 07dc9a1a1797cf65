// The camera tools' host script (as shipped, with the shared math in front) in hostsim's
// script engine: designed moves on the demo camera, the path, the stabilizer on a synthetic
// hand-held take, bad input, and one undo for each tool's change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "host/camera_tools_session.h"
#include "host/script_runner.h"
#include "hostsim/render/renderer.h"
#include "pairing/json.h"
#include "platform/log.h"

namespace {

using hostsim::host;
using hostsim::Keyframe;
using hostsim::StreamId;
using hostsim::Vec3;
using lmv_test::logText;

constexpr double kPi = 3.14159265358979323846;

using CameraToolsTest = lmv_test::CameraToolsSession;

TEST_F(CameraToolsTest, EachMoveWritesItsGeometryAndOneUndoTakesItOff) {
    const Vec3 p0 = camera().streams.at(StreamId::Position).value;
    const double d = 1000, s45 = std::sqrt(0.5) * d;
    struct Case {
        const char* move;
        double amount;
        const char* easing;
        bool position, orientation;
        Vec3 endPosition, endOrientation;
        double midU;  // progress at the middle frame (per-frame moves), or -1
        Vec3 midPosition;
    };
    const Case cases[] = {
        {"dollyIn", 500, "linear", true, false, {p0[0], p0[1], p0[2] + 500}, {0, 0, 0}, -1, {}},
        {"dollyOut", 500, "linear", true, false, {p0[0], p0[1], p0[2] - 500}, {0, 0, 0}, -1, {}},
        {"truckLeft", 300, "linear", true, false, {p0[0] - 300, p0[1], p0[2]}, {0, 0, 0}, -1, {}},
        {"truckRight", 300, "linear", true, false, {p0[0] + 300, p0[1], p0[2]}, {0, 0, 0}, -1, {}},
        {"pedestalUp", 200, "linear", true, false, {p0[0], p0[1] - 200, p0[2]}, {0, 0, 0}, -1, {}},
        {"pedestalDown",
         200,
         "linear",
         true,
         false,
         {p0[0], p0[1] + 200, p0[2]},
         {0, 0, 0},
         -1,
         {}},
        {"roll", 30, "linear", false, true, p0, {0, 0, 30}, -1, {}},
        {"pushInTilt", 400, "linear", true, true, {p0[0], p0[1], p0[2] + 400}, {10, 0, 0}, -1, {}},
        {"orbitLeft",
         90,
         "linear",
         true,
         true,
         {p0[0] - d, p0[1], p0[2] + d},
         {0, 90, 0},
         0.5,
         {p0[0] - s45, p0[1], p0[2] + d - s45}},
        {"orbitRight",
         90,
         "linear",
         true,
         true,
         {p0[0] + d, p0[1], p0[2] + d},
         {0, -90, 0},
         0.5,
         {p0[0] + s45, p0[1], p0[2] + d - s45}},
        {"craneUp",
         90,
         "linear",
         true,
         true,
         {p0[0], p0[1] - d, p0[2] + d},
         {-90, 0, 0},
         0.5,
         {p0[0], p0[1] - s45, p0[2] + d - s45}},
        {"craneDown",
         90,
         "linear",
         true,
         true,
         {p0[0], p0[1] + d, p0[2] + d},
         {90, 0, 0},
         0.5,
         {p0[0], p0[1] + s45, p0[2] + d - s45}},
        {"dollyIn",
         500,
         "easeInOut",
         true,
         false,
         {p0[0], p0[1], p0[2] + 500},
         {0, 0, 0},
         0.25,
         {p0[0], p0[1], p0[2] + 500 * 0.25 * 0.25 * (3 - 2 * 0.25)}},
    };
    // The user's own keys before the range, on a line the move starts from; keys inside and
    // after a move's range are the additive case (AMoveOverATakeIsAddedToIt...).
    auto& position = camera().streams.at(StreamId::Position);
    position.keys = {{0, {p0[0] - 30, p0[1], p0[2]}}, {0.5, p0}};
    auto& orientation = camera().streams.at(StreamId::Orientation);
    orientation.keys = {{0.5, {0, 0, 0}}};
    std::string before = snapshot(camera());
    activeComp().comp->time = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.move) + " " + c.easing);
        JsonValue answer = call(std::string("lmvMove('Camera 1', '") + c.move + "', " +
                                std::to_string(c.amount) + ", 2, '" + c.easing + "', 1000, 10)");
        ASSERT_TRUE(answer.find("ok") && answer.find("ok")->boolean) << answer.find("error")->text;
        // The move starts from where the camera is at 1 s: held since the user's last key.
        Vec3 start = position.valueAt(1);
        Vec3 shift = {start[0] - p0[0], start[1] - p0[1], start[2] - p0[2]};
        auto shifted = [&](Vec3 v) {
            return Vec3{v[0] + shift[0], v[1] + shift[1], v[2] + shift[2]};
        };
        if (c.position) {
            expectVec(position.valueAt(3), shifted(c.endPosition), "position at the end");
            EXPECT_FALSE(answer.find("added")->boolean);
        }
        if (c.orientation)
            expectVec(orientation.valueAt(3), c.endOrientation, "orientation at the end");
        if (c.midU >= 0)
            expectVec(position.valueAt(1 + 2 * c.midU), shifted(c.midPosition), "on the way");
        expectVec(position.valueAt(0.5), p0, "the key before the range");
        expectVec(position.valueAt(0), {p0[0] - 30, p0[1], p0[2]}, "and the one before it");
        EXPECT_EQ(host().project.undo(), "Camera Moves");
        EXPECT_EQ(snapshot(camera()), before) << "one undo restores the camera exactly";
    }
}

// One rotation convention: the shared math's axes are the ones hostsim's renderer looks along,
// so on a camera that is tilted, panned and rolled each move goes where the picture shows.
TEST_F(CameraToolsTest, OnATiltedAndPannedCameraMovesGoWhereTheRenderLooks) {
    const Vec3 o0{20, 35, 10};
    hostsim::CameraAxes render = hostsim::orientationAxes(o0);
    JsonValue shared = call(
        "(function () { var a = LmvCameraMath.axes([20, 35, 10]); return '{\"ok\":true,"
        "\"axes\":' + lmvList([a.right, a.down, a.forward]) + '}'; })()");
    const JsonValue* axes = shared.find("axes");
    ASSERT_TRUE(axes && axes->elements.size() == 3);
    const Vec3* expected[] = {&render.right, &render.down, &render.forward};
    for (size_t a = 0; a < 3; ++a)
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(axes->elements[a].elements[i].number, (*expected[a])[i], 1e-6)
                << "axis " << a << " [" << i << "]";

    auto& position = camera().streams.at(StreamId::Position);
    auto& orientation = camera().streams.at(StreamId::Orientation);
    const Vec3 p0 = position.value;
    auto along = [&](const Vec3& from, const Vec3& axis, double amount) {
        return Vec3{from[0] + axis[0] * amount, from[1] + axis[1] * amount,
                    from[2] + axis[2] * amount};
    };
    struct Case {
        const char* move;
        double amount;
    };
    for (const Case& c : {Case{"dollyIn", 500}, Case{"truckRight", 300}, Case{"orbitLeft", 60},
                          Case{"craneUp", 40}, Case{"pushInTilt", 200}}) {
        SCOPED_TRACE(c.move);
        position.keys.clear();
        orientation.keys.clear();
        position.value = p0;
        orientation.value = o0;
        activeComp().comp->time = 1;
        JsonValue answer = call(std::string("lmvMove('Camera 1', '") + c.move + "', " +
                                std::to_string(c.amount) + ", 2, 'linear', 1000, 15)");
        ASSERT_TRUE(answer.find("ok") && answer.find("ok")->boolean) << answer.find("error")->text;
        Vec3 end = position.valueAt(3);
        hostsim::CameraAxes after = hostsim::orientationAxes(orientation.valueAt(3));
        const std::string move = c.move;
        if (move == "dollyIn") expectVec(end, along(p0, render.forward, 500), "along the view");
        if (move == "truckRight") expectVec(end, along(p0, render.right, 300), "to the right");
        if (move == "pushInTilt") {
            expectVec(end, along(p0, render.forward, 200), "along the view");
            expectVec(after.right, render.right, "a tilt keeps the camera's right");
        }
        if (move == "orbitLeft" || move == "craneUp") {
            // Still facing the point 1000 px ahead of where it started, from as far away.
            Vec3 pivot = along(p0, render.forward, 1000);
            expectVec(along(end, after.forward, 1000), pivot, "facing the point it turned round");
        }
        if (move == "orbitLeft")
            expectVec(after.down, render.down, "an orbit turns about the camera's vertical");
        if (move == "craneUp")
            expectVec(after.right, render.right, "a crane turns about the camera's right");
        EXPECT_EQ(host().project.undo(), "Camera Moves");
    }
}

// The host turns an Orientation from key to key the shortest way: a roll of a whole turn is
// keyed frame by frame, so it turns as asked, and one too fast to key is refused.
TEST_F(CameraToolsTest, ARollOfAWholeTurnTurnsInTheHost) {
    auto& orientation = camera().streams.at(StreamId::Orientation);
    orientation.keys.clear();
    orientation.value = {0, 0, 0};
    activeComp().comp->time = 1;
    JsonValue answer = call("lmvMove('Camera 1', 'roll', 360, 2, 'linear')");
    ASSERT_TRUE(answer.find("ok") && answer.find("ok")->boolean) << answer.find("error")->text;
    EXPECT_EQ(answer.find("keys")->number, 61) << "a key on every frame";
    expectVec(hostsim::orientationAxes(orientation.valueAt(2)).right, {-1, 0, 0},
              "half way round at the middle");
    expectVec(hostsim::orientationAxes(orientation.valueAt(1.5)).right, {0, 1, 0},
              "a quarter turn at a quarter of the way");
    EXPECT_NEAR(orientation.valueAt(3)[2], 360, 1e-9);

    std::string keys = snapshot(camera());
    answer = call("lmvMove('Camera 1', 'roll', 400, 0.04, 'linear')");  // about a frame
    ASSERT_FALSE(answer.find("ok")->boolean);
    EXPECT_EQ(answer.find("error")->text,
              "The camera would turn half a turn or more in one frame: make the move longer or "
              "its amount smaller.");
    EXPECT_EQ(snapshot(camera()), keys) << "nothing written";
}

TEST_F(CameraToolsTest, ThePathSamplesEveryFrame) {
    auto& position = camera().streams.at(StreamId::Position);
    position.keys = {{0, {0, 0, 0}}, {2, {60, -30, 90}}};
    JsonValue path = call("lmvPath('Camera 1', 1, 2)");
    ASSERT_TRUE(path.find("ok")->boolean);
    const auto& points = path.find("position")->elements;
    ASSERT_EQ(points.size(), 31u);
    EXPECT_NEAR(points[0].elements[0].number, 30, 1e-6);
    EXPECT_NEAR(points[15].elements[2].number, 45 + 22.5, 1e-6);
    EXPECT_EQ(path.find("orientation")->elements.size(), 31u);
    EXPECT_EQ(path.find("fps")->number, 30);
    EXPECT_EQ(path.find("keys")->find("position")->number, 1) << "the key at 2 s, not the one at 0";
    EXPECT_EQ(path.find("keys")->find("orientation")->number, 0);
}

// On a long composition the path is read every few frames: the answer stays small and the
// host's time with it, and each sample is where the camera is at its own time.
TEST_F(CameraToolsTest, ALongPathIsSampledEveryFewFrames) {
    activeComp().comp->duration = 1800;  // half an hour at 30 fps: 54,000 frames
    auto& position = camera().streams.at(StreamId::Position);
    position.keys = {{0, {0, 0, 0}}, {1800, {54000, 0, 0}}};
    JsonValue path = call("lmvPath('Camera 1', 0, 1799)");
    ASSERT_TRUE(path.find("ok")->boolean);
    const auto& points = path.find("position")->elements;
    const double step = path.find("step")->number;
    EXPECT_EQ(path.find("frames")->number, 53971);
    EXPECT_EQ(step, 30);
    EXPECT_LE(points.size(), 1801u);
    for (size_t i = 0; i + 1 < points.size(); i += 97)
        EXPECT_NEAR(points[i].elements[0].number, 30 * (i * step / 30), 1e-6) << "sample " << i;
    EXPECT_NEAR(points.back().elements[0].number, 30 * 1799, 1e-6) << "and the range's end";
}

TEST_F(CameraToolsTest, AClickOnThePathMovesTheCurrentTime) {
    EXPECT_EQ(call("lmvSetTime(2.5)").find("time")->number, 2.5);
    EXPECT_EQ(activeComp().comp->time, 2.5);
    for (const char* bad :
         {"lmvSetTime(-1)", "lmvSetTime(1e9)", "lmvSetTime('1')", "lmvSetTime(NaN)"}) {
        EXPECT_EQ(call(bad).find("error")->text, "Choose a time inside the composition.") << bad;
        EXPECT_EQ(activeComp().comp->time, 2.5) << bad;
    }
}

// A hand-held take: a slow designed path, 8 to 12 Hz shake, and a pan through 180 degrees
// written as the host wraps it.
struct Take {
    static double designedX(double t) { return 960 + 300 * std::sin(2 * kPi * 0.15 * t); }
    static double designedPan(double t) { return 165 + 10 * t; }  // 175 to 205 degrees
    static double shake(double t) {
        return 1.2 * std::sin(2 * kPi * 8.3 * t) + 1.0 * std::sin(2 * kPi * 9.7 * t + 1) +
               0.8 * std::sin(2 * kPi * 11.4 * t + 2);
    }
    static double wrap(double degrees) { return degrees >= 180 ? degrees - 360 : degrees; }
};

TEST_F(CameraToolsTest, TheStabilizerRemovesTheShakeAndKeepsTheIntent) {
    auto& position = camera().streams.at(StreamId::Position);
    auto& orientation = camera().streams.at(StreamId::Orientation);
    position.keys.clear();
    orientation.keys.clear();
    for (int f = 30; f <= 150; ++f) {
        double t = f / 30.0;
        position.keys.push_back(
            {t, {Take::designedX(t) + Take::shake(t), 540 + Take::shake(t + 3), -1800}});
        orientation.keys.push_back(
            {t, {0, Take::wrap(Take::designedPan(t) + 0.3 * Take::shake(t + 7)), 0}});
    }
    std::string before = snapshot(camera());
    // A strength that takes out shake above about 4 Hz and keeps a slow move.
    JsonValue answer = call("lmvStabilize('Camera 1', 1, 5, 0.4, 0, false)");
    ASSERT_TRUE(answer.find("ok")->boolean) << answer.find("error")->text;
    EXPECT_EQ(answer.find("keysBefore")->find("position")->number, 121);

    // The shake's energy: what is left at its own frequencies once the designed path is
    // taken away (sine and cosine projections over the frames away from the pinned ends).
    auto shakeEnergy = [](const std::vector<double>& residual) {
        double energy = 0;
        for (double hz : {8.3, 9.7, 11.4}) {
            double a = 0, b = 0;
            for (size_t i = 0; i < residual.size(); ++i) {
                double t = (40 + static_cast<double>(i)) / 30.0;
                a += residual[i] * std::sin(2 * kPi * hz * t);
                b += residual[i] * std::cos(2 * kPi * hz * t);
            }
            energy += a * a + b * b;
        }
        return energy;
    };
    std::vector<double> residualBefore, residualAfter;
    double worstPath = 0, worstStep = 0;
    std::vector<double> smoothX, smoothPan;
    for (int f = 30; f <= 150; ++f) {
        double t = f / 30.0;
        Vec3 p = position.valueAt(t), o = orientation.valueAt(t);
        smoothX.push_back(p[0]);
        smoothPan.push_back(o[1]);
        if (f >= 40 && f <= 140) {  // away from the pinned ends
            residualBefore.push_back(Take::shake(t));
            residualAfter.push_back(p[0] - Take::designedX(t));
        }
        worstPath = std::max(worstPath, std::fabs(p[0] - Take::designedX(t)));
        if (f > 30)
            worstStep = std::max(worstStep, std::fabs(o[1] - smoothPan[smoothPan.size() - 2]));
    }
    EXPECT_LT(shakeEnergy(residualAfter), 0.1 * shakeEnergy(residualBefore))
        << "at least 90% of the shake's energy is gone";
    EXPECT_LT(worstPath, 0.01 * 600) << "the designed path kept within 1% of its range";
    EXPECT_LT(worstStep, 2) << "no jump where the pan passes 180 degrees";
    expectVec(position.valueAt(1),
              {Take::designedX(1) + Take::shake(1), 540 + Take::shake(4), -1800}, "first frame");
    expectVec(position.valueAt(5),
              {Take::designedX(5) + Take::shake(5), 540 + Take::shake(8), -1800}, "last frame");

    // With key reduction (2 px, 2 degrees): a fifth of the keys at most, every frame within
    // the tolerance of the smoothed take.
    EXPECT_EQ(host().project.undo(), "Stabilizer");
    EXPECT_EQ(snapshot(camera()), before) << "undo restores the take exactly";
    answer = call("lmvStabilize('Camera 1', 1, 5, 0.4, 2, true)");
    ASSERT_TRUE(answer.find("ok")->boolean);
    EXPECT_LE(position.keys.size(), 121u / 5);
    EXPECT_LE(orientation.keys.size(), 121u / 5);
    for (int f = 30; f <= 150; ++f) {
        double t = f / 30.0;
        EXPECT_NEAR(position.valueAt(t)[0], smoothX[static_cast<size_t>(f - 30)], 2 + 1e-6)
            << "frame " << f;
        EXPECT_NEAR(orientation.valueAt(t)[1], smoothPan[static_cast<size_t>(f - 30)], 2 + 1e-6)
            << "frame " << f;
    }
    EXPECT_EQ(host().project.undo(), "Stabilizer");
    EXPECT_EQ(snapshot(camera()), before);
}

// A camera without keys has nothing to stabilize: no keys are made up for it. The summary
// names each camera's keyed span, which the page takes as the tools' range.
TEST_F(CameraToolsTest, ACameraWithoutKeysHasNothingToStabilizeAndTheSummaryNamesTheSpan) {
    auto& position = camera().streams.at(StreamId::Position);
    auto& orientation = camera().streams.at(StreamId::Orientation);
    position.keys.clear();
    orientation.keys.clear();
    std::string before = snapshot(camera());
    JsonValue answer = call("lmvStabilize('Camera 1', 1, 3, 0.5, 0, false)");
    EXPECT_FALSE(answer.find("ok")->boolean);
    EXPECT_EQ(answer.find("error")->text,
              "This camera has no keys to stabilize: record a take on it first.");
    EXPECT_EQ(snapshot(camera()), before);
    EXPECT_EQ(host().project.undoHistory().size(), 0u) << "nothing was written";
    JsonValue summary = call("lmvSummary([])");
    EXPECT_EQ(summary.find("cameras")->elements.at(0).find("span")->kind, JsonValue::Null);

    position.keys.push_back({1.5, {0, 0, -1000}});
    position.keys.push_back({2.5, {10, 0, -1000}});
    orientation.keys.push_back({1.0, {0, 5, 0}});
    orientation.keys.push_back({2.0, {0, 6, 0}});
    summary = call("lmvSummary([])");
    const JsonValue* span = summary.find("cameras")->elements.at(0).find("span");
    ASSERT_TRUE(span && span->kind == JsonValue::Array && span->elements.size() == 2);
    EXPECT_DOUBLE_EQ(span->elements[0].number, 1.0) << "the earliest key of either";
    EXPECT_DOUBLE_EQ(span->elements[1].number, 2.5) << "the latest key of either";
}

// The host's undo history is linear and each change the plug-in makes in a pass is an entry
// of its own: one undo after a take takes back its newest change only, never the tool's keys
// written before it, and a take of a few frames fills the host's 32 levels, so the tool's
// entry is gone from the history (what the README tells users).
TEST_F(CameraToolsTest, OneUndoAfterAToolAndATakeTakesBackTheTakesNewestChangeOnly) {
    activeComp().comp->time = 5;
    ASSERT_TRUE(call("lmvMove('Camera 1', 'dollyIn', 300, 1, 'linear')").find("ok")->boolean);
    const std::vector<Keyframe> moveKeys = keys(StreamId::Position);
    ASSERT_EQ(moveKeys.size(), 2u);

    activeComp().comp->time = 0;
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    request("POST", "/record", R"({"mode":"start"})");
    for (float pan = 1; pan <= 4; ++pan) {
        phone.move({0, pan, 0, 0, 0, 0});
        pass();
    }
    request("POST", "/record", R"({"mode":"stop"})");
    disconnectPhone(phone);
    pass();
    const std::vector<Keyframe> take = keys(StreamId::Orientation);
    ASSERT_GE(take.size(), 4u);
    const std::vector<std::string> history = host().project.undoHistory().names();
    EXPECT_EQ(history.size(), hostsim::UndoHistory::kLevels);
    EXPECT_EQ(std::count(history.begin(), history.end(), "Camera Moves"), 0)
        << "the take's changes pushed the tool's entry out";

    std::optional<std::string> undone = host().project.undo();
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->rfind("AEGP_", 0), 0u) << *undone;
    std::vector<double> positionTimes;
    for (const Keyframe& k : keys(StreamId::Position)) positionTimes.push_back(k.time);
    ASSERT_GE(positionTimes.size(), 2u);
    EXPECT_EQ(positionTimes[positionTimes.size() - 2], 5) << "the tool's keys stay";
    EXPECT_EQ(positionTimes.back(), 6);
    EXPECT_EQ(keys(StreamId::Orientation).size(), take.size()) << "and the take's keys";
}

// The page names a camera by its layer index and name: two cameras of one name stay apart,
// and a camera moved or deleted since the page read it is refused, never taken for another.
// Undo takes the plug-in's key calls back one by one, exactly: undoing a phone's preview
// passes walks the camera back through each state it showed, to the user's own keys.
TEST_F(CameraToolsTest, UndoWalksThePreviewsKeyCallsBackExactly) {
    auto& position = camera().streams.at(StreamId::Position);
    position.keys = {{0, {960, 540, -1000}}, {3, {960, 540, -1000}}};
    std::vector<std::string> states = {snapshot(camera())};
    auto& phone = connectPhone("127.0.0.2", "Phone A", "Camera 1");
    for (double t : {1.5, 1.6}) {
        activeComp().comp->time = t;
        phone.move({0, static_cast<float>(t * 10), 0, 10, 20, 30});
        pass();
        states.push_back(snapshot(camera()));
    }
    disconnectPhone(phone);
    pass();
    ASSERT_EQ(position.keys.size(), 2u) << "the phone's temporary key went with it";
    ASSERT_LT(host().project.undoHistory().size(), hostsim::UndoHistory::kLevels);
    // Newest first, every state the passes left comes back, and nothing else is left over.
    size_t next = states.size() - 1;
    while (host().project.undo())
        if (next > 0 && snapshot(camera()) == states[next]) --next;
    EXPECT_EQ(next, 0u) << "state " << next << " never came back";
    EXPECT_EQ(snapshot(camera()), states[0]);
}

TEST_F(CameraToolsTest, TwoCamerasOfOneNameStayApartAndAMovedCameraIsRefused) {
    auto& comp = *activeComp().comp;
    hostsim::Layer& lower = host().project.addLayer(comp, hostsim::LayerType::Camera, "Twin");
    hostsim::Layer& upper = host().project.addLayer(comp, hostsim::LayerType::Camera, "Twin");
    comp.time = 1;
    ASSERT_TRUE(call("lmvMove([2, 'Twin'], 'dollyIn', 300, 1, 'linear')").find("ok")->boolean);
    EXPECT_EQ(lower.streams.at(StreamId::Position).keys.size(), 2u) << "the second Twin moved";
    EXPECT_TRUE(upper.streams.at(StreamId::Position).keys.empty()) << "the first did not";
    JsonValue summary = call("lmvSummary([])");
    const auto& listed = summary.find("cameras")->elements;
    ASSERT_GE(listed.size(), 2u);
    EXPECT_EQ(listed[1].find("index")->number, 2);
    EXPECT_EQ(listed[1].find("keys")->find("position")->number, 2);

    const std::string moved =
        "The camera \"Twin\" moved or was deleted since the page read it: choose it again.";
    std::string before = snapshot(camera());
    EXPECT_EQ(call("lmvMove([3, 'Twin'], 'dollyIn', 300, 1, 'linear')").find("error")->text, moved)
        << "index 3 is Camera 1 now";
    host().project.deleteLayer(comp, lower.id);
    EXPECT_EQ(call("lmvStabilize([2, 'Twin'], 1, 2, 0.5, 0, false)").find("error")->text, moved);
    EXPECT_EQ(call("lmvPath([9, 'Twin'], 0, 1)").find("error")->text, moved);
    EXPECT_EQ(call("lmvPath([1.5, 'Twin'], 0, 1)").find("error")->text, "Choose a camera.");
    EXPECT_EQ(snapshot(camera()), before);
}

// With the plug-in's index of cameras the summary reads just the layers it names: a pair
// whose layer moved or is no camera is left out, and the cameras the index does not name
// are not looked for.
TEST_F(CameraToolsTest, TheSummaryReadsTheCamerasTheIndexNames) {
    auto& comp = *activeComp().comp;
    host().project.addLayer(comp, hostsim::LayerType::Solid, "Wall");
    host().project.addLayer(comp, hostsim::LayerType::Camera, "Top");
    // Layers: 1 Top, 2 Wall, 3 and on the demo's own, Camera 1 among them.
    int cameraIndex = 0;
    for (size_t i = 0; i < comp.layers.size(); ++i)
        if (comp.layers[i]->name == "Camera 1") cameraIndex = static_cast<int>(i) + 1;
    ASSERT_GT(cameraIndex, 2);
    const std::string pairs = "[[1, 'Top'], [2, 'Wall'], [" + std::to_string(cameraIndex) +
                              ", 'Camera 9'], [40, 'Gone'], ['x', 'Top']]";
    JsonValue summary = call("lmvSummary([], " + pairs + ")");
    const auto& listed = summary.find("cameras")->elements;
    ASSERT_EQ(listed.size(), 1u) << "only the pair that still holds";
    EXPECT_EQ(listed[0].find("name")->text, "Top");
    EXPECT_EQ(listed[0].find("index")->number, 1);
    EXPECT_EQ(call("lmvSummary([], [])").find("cameras")->elements.size(), 0u);
    EXPECT_EQ(call("lmvSummary([])").find("cameras")->elements.size(), 2u)
        << "without an index, every layer is looked at";
}

// A move over a hand-held take is added to it: nothing is deleted, the shake stays, the keys
// after the move carry its end offset (no jump back), and one undo restores the take.
TEST_F(CameraToolsTest, AMoveOverATakeIsAddedToItAndCarriesItsEndOn) {
    auto& position = camera().streams.at(StreamId::Position);
    position.keys.clear();
    for (int f = 0; f <= 120; ++f) {
        double t = f / 30.0;
        position.keys.push_back({t, {Take::designedX(t) + Take::shake(t), 540, -1500}});
    }
    const std::vector<Keyframe> take = position.keys;
    const std::string before = snapshot(camera());
    activeComp().comp->time = 1;
    JsonValue answer = call("lmvMove('Camera 1', 'dollyIn', 200, 1, 'linear')");
    ASSERT_TRUE(answer.find("ok")->boolean);
    EXPECT_TRUE(answer.find("added")->boolean);
    EXPECT_EQ(answer.find("shifted")->number, 60) << "the keys after 2 s";

    ASSERT_EQ(position.keys.size(), take.size()) << "no key deleted, none added between frames";
    // The camera looks along +z here: a dolly in moves it forward by the eased amount.
    for (size_t i = 0; i < take.size(); ++i) {
        double t = take[i].time, u = std::clamp(t - 1, 0.0, 1.0);
        EXPECT_NEAR(position.keys[i].time, t, 1e-9);
        Vec3 want = take[i].value;
        want[2] += 200 * u;
        expectVec(position.keys[i].value, want, "key at " + std::to_string(t));
    }
    EXPECT_EQ(host().project.undo(), "Camera Moves");
    EXPECT_EQ(snapshot(camera()), before) << "one undo restores the take";
}

TEST_F(CameraToolsTest, AnExpressionIsNeverBakedIntoKeysAndThePageIsToldOfIt) {
    auto& position = camera().streams.at(StreamId::Position);
    position.keys.clear();
    for (int f = 0; f <= 120; ++f) {
        double t = f / 30.0;
        position.keys.push_back({t, {Take::designedX(t), 540, -1500}});
    }
    const std::vector<Keyframe> take = position.keys;
    // A hand-held look from an expression over the keys, as users add one.
    ASSERT_EQ(call("(function () { app.project.activeItem.layer('Camera 1').transform.position"
                   ".expression = 'wiggle(3, 40)'; return '{\"ok\":true}'; })()")
                  .find("ok")
                  ->boolean,
              true);
    JsonValue summary = call("lmvSummary([])");
    const JsonValue* expressions = summary.find("cameras")->elements[0].find("expressions");
    ASSERT_NE(expressions, nullptr);
    ASSERT_EQ(expressions->elements.size(), 1u);
    EXPECT_EQ(expressions->elements[0].text, "Position");

    activeComp().comp->time = 1;
    ASSERT_TRUE(call("lmvMove('Camera 1', 'dollyIn', 200, 1, 'linear')").find("ok")->boolean);
    for (size_t i = 0; i < take.size(); ++i) {
        double t = take[i].time, u = std::clamp(t - 1, 0.0, 1.0);
        Vec3 want = take[i].value;
        want[2] += 200 * u;
        expectVec(position.keys[i].value, want,
                  "the key beneath the wiggle at " + std::to_string(t));
    }
    EXPECT_EQ(position.expression, "wiggle(3, 40)");
    EXPECT_TRUE(position.expressionEnabled) << "the user's expression stays on";

    // Stabilized, the take is smoothed from the keys beneath the wiggle: the smoothing moves
    // the slow take by a pixel or so, a baked wiggle would move it by tens.
    EXPECT_EQ(hostsim::host().project.undo(), "Camera Moves");
    ASSERT_TRUE(call("lmvStabilize('Camera 1', 0, 4, 0.5, 0, false)").find("ok")->boolean);
    ASSERT_EQ(position.keys.size(), take.size());
    for (size_t i = 0; i < take.size(); ++i)
        EXPECT_NEAR(position.keys[i].value[0], take[i].value[0], 3)
            << "the key beneath the wiggle at " << take[i].time;
    EXPECT_TRUE(position.expressionEnabled);
}

TEST_F(CameraToolsTest, AParentedCameraIsRefusedWithWhatToDo) {
    camera().parentId = layer("Red Block")->id;
    const std::string before = snapshot(camera());
    for (const char* tool :
         {"lmvMove([1, 'Camera 1'], 'dollyIn', 100, 1, 'linear')",
          "lmvMove('Camera 1', 'truckRight', 100, 1, 'linear')",
          "lmvStabilize('Camera 1', 0, 2, 50, 1, false)", "lmvPath('Camera 1', 0, 2)"}) {
        JsonValue answer = call(tool);
        EXPECT_FALSE(answer.find("ok")->boolean) << tool;
        EXPECT_EQ(answer.find("error")->text,
                  "The camera \"Camera 1\" has a parent: the camera tools work on cameras without "
                  "one. Set its Parent to None first.")
            << tool;
    }
    EXPECT_EQ(snapshot(camera()), before) << "nothing written";
}

TEST_F(CameraToolsTest, BadInputGetsAnErrorAndWritesNothing) {
    std::string before = snapshot(camera());
    const char* calls[] = {
        "lmvMove('No Camera', 'dollyIn', 100, 1, 'linear')",
        "lmvMove('Camera 1', 'teleport', 100, 1, 'linear')",
        "lmvMove('Camera 1', 'dollyIn', 1e12, 1, 'linear')",
        "lmvMove('Camera 1', 'dollyIn', NaN, 1, 'linear')",
        "lmvMove('Camera 1', 'dollyIn', '100', 1, 'linear')",
        "lmvMove('Camera 1', 'dollyIn', 100, 0, 'linear')",
        "lmvMove('Camera 1', 'dollyIn', 100, 1, 'bounce')",
        "lmvMove('Camera 1', 'dollyIn', 100, 11, 'linear')",
        "lmvMove('\"); app.quit(); (\"', 'dollyIn', 100, 1, 'linear')",
        "lmvPath('Camera 1', 2, 2)",
        "lmvPath('Camera 1', 3, 1)",
        "lmvStabilize('Camera 1', 1, 1.01, 1, 0, false)",
        "lmvStabilize('Camera 1', 1, 3, 7, 0, false)",
        "lmvStabilize('Camera 1', 1, 3, 1, -1, true)",
    };
    for (const char* script : calls) {
        JsonValue answer = call(script);
        EXPECT_FALSE(answer.find("ok")->boolean) << script;
        EXPECT_FALSE(answer.find("error")->text.empty()) << script;
    }
    EXPECT_EQ(call(calls[8]).find("error")->text,
              "No camera named \"\\\"); app.quit(); (\\\"\" in Main Comp.");
    EXPECT_EQ(snapshot(camera()), before);
    EXPECT_EQ(host().project.undoHistory().size(), 0u) << "nothing was written";

    host().project.active = nullptr;
    EXPECT_EQ(call("lmvSummary([])").find("error")->text, "Open a composition first.");
    EXPECT_EQ(call("lmvMove('Camera 1', 'dollyIn', 100, 1, 'linear')").find("error")->text,
              "Open a composition first.");
}

TEST_F(CameraToolsTest, TheSummaryListsTheCamerasAndWhichAPhoneDrives) {
    JsonValue summary = call("lmvSummary(['Camera 1'])");
    ASSERT_TRUE(summary.find("ok")->boolean);
    EXPECT_EQ(summary.find("name")->text, "Main Comp");
    const auto& cameras = summary.find("cameras")->elements;
    ASSERT_FALSE(cameras.empty());
    EXPECT_EQ(cameras[0].find("name")->text, "Camera 1");
    EXPECT_TRUE(cameras[0].find("phone")->boolean);
    EXPECT_EQ(cameras[0].find("keys")->find("position")->number, 0);
    EXPECT_FALSE(call("lmvSummary([])").find("cameras")->elements[0].find("phone")->boolean);
}

}  // namespace
