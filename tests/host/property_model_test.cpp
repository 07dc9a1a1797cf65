// hostsim's property model through the plug-in's script runner: lookups by display and match
// name, values and keyframes as the host gives them, its errors, and undo groups.
#include <gtest/gtest.h>

#include "host/plugin_session.h"
#include "host/script_runner.h"
#include "hostsim/render/renderer.h"
#include "platform/log.h"

namespace {

using hostsim::host;
using hostsim::StreamId;
using lmv_test::logText;
using PropertyModelTest = lmv_test::PluginSession;

// The preset "(error)" is what comes back when the script throws, as the test of a stray
// endUndoGroup() expects, so a failed script can't pass for one that answered with an empty text.
std::string run(const std::string& script) {
    std::string result = "(error)";
    ScriptRunner::run(script.c_str(), &result, false);
    return result;
}

// Goes in front of a script so that cam is looked up afresh in the active composition. Scripts run
// one after another on the same host project, so keys and values set by one are still there for
// the next within a test.
constexpr char kCamera[] = "var cam = app.project.activeItem.layer('Camera 1'); ";

// Properties are reached by attribute, by display name, by match name and by index, and the
// answers are compared as text, which is why arrays are joined and booleans appear as "true".
TEST_F(PropertyModelTest, PropertiesAreFoundByDisplayAndMatchName) {
    struct Case {
        const char* expression;
        const char* result;
    };
    // The ways to miss differ and are kept apart here. property() gives null for an unknown name
    // or for index 9 of a group of 8, while an attribute an AV layer lacks, pointOfInterest, is
    // undefined. Index 3 of a camera's Transform is within the group but not modelled, so it
    // throws instead of giving null.
    const Case cases[] = {
        {"cam.transform.position.name", "Position"},
        {"cam.property('Transform').property('ADBE Position').matchName", "ADBE Position"},
        {"cam.property('ADBE Transform Group').property('Orientation').name", "Orientation"},
        {"cam.transform.property('X Rotation').matchName", "ADBE Rotate X"},
        {"cam.transform.property('ADBE Rotate Y').name", "Y Rotation"},
        {"cam.transform.zRotation.matchName", "ADBE Rotate Z"},
        {"cam.transform.pointOfInterest.value.join(',')", "960,540,0"},
        {"cam.property('Point of Interest').matchName", "ADBE Anchor Point"},
        {"cam.property('Camera Options').property('Zoom').value > 1000", "true"},
        {"cam.cameraOption.property('ADBE Camera Aperture').value", "25.3"},
        {"cam.cameraOption.blurLevel.value", "100"},
        {"cam.cameraOption.property('Depth of Field').value", "0"},
        {"cam.property('Zoom').matchName", "ADBE Camera Zoom"},
        {"cam.property('ADBE Camera Aperture').name", "Aperture"},
        {"cam.property('Nothing') === null", "true"},
        // Indices as the guide lists each group: a camera's Transform is Point of Interest,
        // Position, Scale, Orientation, X, Y and Z Rotation, Opacity; an AV layer's has
        // Anchor Point, Position, X, Y and Z Position and Scale before Orientation.
        {"[cam.transform.numProperties, cam.transform.property(1).name,"
         " cam.transform.property(4).name, cam.transform.property(7).name].join()",
         "8,Point of Interest,Orientation,Z Rotation"},
        {"var red = app.project.activeItem.layer('Red Block').transform;"
         " [red.numProperties, red.property(2).name, red.property(7).name].join()",
         "11,Position,Orientation"},
        {"cam.cameraOption.property(4).name", "Aperture"},
        {"(function () { try { cam.transform.property(3); return 'read'; }"
         " catch (e) { return e.message; } })()",
         "hostsim does not model property 3 of Transform"},
        {"cam.transform.property(9) === null", "true"},
        {"app.project.activeItem.layer('Red Block').property('Zoom') === null", "true"},
        {"cam.transform.property('Nothing') === null", "true"},
        {"cam.transform.position instanceof Property", "true"},
        {"cam.transform instanceof PropertyGroup", "true"},
        {"app.project.activeItem.layer('Red Block').cameraOption === null", "true"},
        {"app.project.activeItem.layer('Red Block').transform.pointOfInterest === undefined",
         "true"},
        {"cam.transform.position.value.length", "3"},
        {"KeyframeInterpolationType.HOLD", "6614"},
    };
    // The expression is the last statement of its script, so its value is the script's result.
    // EXPECT lets the remaining rows run after a mismatch, and the streamed expression tells which
    // row it was.
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string(kCamera) + c.expression), c.result) << c.expression;
}

TEST_F(PropertyModelTest, KeyframesInterpolateLinearlyAndHoldOutsideTheirRange) {
    // The key at 2 s is written after those at 1 and 3 s, so it has to be sorted in between them
    // and become key 2. Position gets a single key to show that this alone does not make a
    // property time varying.
    std::string script = std::string(kCamera) +
                         "var z = cam.cameraOption.zoom;"
                         "z.setValuesAtTimes([1, 3], [1000, 2000]);"
                         "z.setValueAtTime(2, 1800);"
                         "var p = cam.transform.position;"
                         "p.setValueAtTime(0.5, [0, 0, -100]);"
                         "[z.numKeys, z.valueAtTime(0, false), z.valueAtTime(1.5, false),"
                         " z.valueAtTime(2.5, false), z.valueAtTime(9, false), z.keyTime(2),"
                         " z.keyValue(3), z.nearestKeyIndex(2.9), z.isTimeVarying,"
                         " p.numKeys, p.keyValue(1).join(' ')].join(',')";
    // Zoom has 1000 at 1 s, 1800 at 2 s and 2000 at 3 s. Halfway along the first span, 1.5 s gives
    // 1400, and halfway along the second, 2.5 s gives 1900. Times 0 and 9 lie outside the keys and
    // take the first and last values, and 2.9 s is nearest to key 3.
    EXPECT_EQ(run(script), "3,1000,1400,1900,2000,2,2000,3,true,1,0 0 -100");
    // The stream's own vector counts from 0 and scripts count keys from 1, so keys[1] is the
    // script's key 2. The size is asserted first because the index below would otherwise run past
    // the end.
    auto& keys = layer("Camera 1")->streams.at(StreamId::Zoom).keys;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].value[0], 1800);

    // This goes on from the three keys above. The key added at 2.5 s becomes number 3 of four;
    // removing key 1 leaves three and makes it number 2, which is why the later calls use 2 and
    // not i. At 2.9 s a linear span would give 1980, so 1900 shows the hold.
    EXPECT_EQ(
        run(std::string(kCamera) +
            "var z = cam.cameraOption.zoom; var i = z.addKey(2.5);"
            "z.setInterpolationTypeAtKey(i, KeyframeInterpolationType.HOLD);"
            "z.removeKey(1);"
            "[i, z.numKeys, z.keyOutInterpolationType(2), z.valueAtTime(2.9, false)].join(',')"),
        "3,3,6614,1900");  // held at the value the new key took (1900 at 2.5 s)
}

// A new Position key is auto-Bezier in space, as in the host: between three keys at a
// corner the path bows out past the corner's straight legs until the keys are made linear.
// A Bezier ease with no speed and a third's influence on both sides draws 3u^2 - 2u^3.
TEST_F(PropertyModelTest, NewSpatialKeysBowUntilMadeLinearAndEasesShapeTheirTime) {
    // Serves as the start of several scripts below, which write the same three keys again before
    // their own calls. The path goes 100 along x, then 100 along y, so the middle key sits at a
    // right-angled corner.
    std::string keys = std::string(kCamera) +
                       "var p = cam.transform.position;"
                       "p.setValuesAtTimes([0, 1, 2], [[0, 0, 0], [100, 0, 0], [100, 100, 0]]);";
    // The corner's tangent follows the line between its neighbours: from (0, 0) to (100, 100) is
    // 100 on both axes, and a sixth of that is 16.67. The first key has no key before it, so its
    // incoming tangent is zero.
    EXPECT_EQ(run(keys + "[p.isSpatial, p.keySpatialAutoBezier(2), p.keySpatialContinuous(2),"
                         " p.keyOutSpatialTangent(2).join(' '), p.keyInSpatialTangent(1).join(' ')"
                         "].join(',')"),
              "true,true,true,16.666666666666664 16.666666666666664 0,0 0 0");
    // The straight second leg would keep x at 100. The corner's outgoing tangent of 16.67 adds
    // three eighths of itself at the middle of the curve, about 6.25, which is why the bound is
    // 105. Should the script fail, std::stod throws on "(error)" and the test fails there.
    double bowed = std::stod(run(keys + "p.valueAtTime(1.5, true)[0]"));
    EXPECT_GT(bowed, 105) << "the leg from the corner bows outwards";
    // With both tangents of the corner zero, the second leg is straight again and its middle is
    // (100, 50). At 0.25 s the layer is a quarter of the way along the first leg, so it moves
    // evenly in time too.
    EXPECT_EQ(run(keys + "p.setSpatialAutoBezierAtKey(2, false);"
                         "p.setSpatialTangentsAtKey(2, [0, 0, 0], [0, 0, 0]);"
                         "[p.keySpatialAutoBezier(2), p.valueAtTime(1.5, true).join(' '),"
                         " p.valueAtTime(0.25, true).join(' ')].join(',')"),
              "false,100 50 0,25 0 0");

    // Zoom has one dimension, so an ease is an array of one KeyframeEase. Both keys must be Bezier
    // for the span between them to be eased from both ends. The last call passes only the incoming
    // ease, the side that faces the span.
    std::string eased = std::string(kCamera) +
                        "var z = cam.cameraOption.zoom, e = new KeyframeEase(0, 100 / 3);"
                        "z.setValuesAtTimes([1, 3], [1000, 2000]);"
                        "z.setInterpolationTypeAtKey(1, KeyframeInterpolationType.BEZIER);"
                        "z.setInterpolationTypeAtKey(2, KeyframeInterpolationType.BEZIER);"
                        "z.setTemporalEaseAtKey(1, [e], [e]); z.setTemporalEaseAtKey(2, [e]);";
    // 1.5 s is a quarter of the way from 1 to 3 s, and 3/16 - 2/64 is 0.15625, hence 1156.25 where
    // a linear span would give 1250. The middle, 1500, is the same either way. The rounding is
    // there because 100 / 3 has no exact binary value.
    EXPECT_EQ(
        run(eased +
            "[Math.round(z.valueAtTime(1.5, true) * 1e6) / 1e6, Math.round(z.valueAtTime(2, true)),"
            " z.keyOutTemporalEase(1)[0].speed, z.keyInTemporalEase(2).length,"
            " z.keyInTemporalEase(2)[0] instanceof KeyframeEase].join(',')"),
        "1156.25,1500,0,1,true");

    struct Case {
        const char* script;
        const char* error;
    };
    // The second error column is only a part of the logged message. The object with speed and
    // influence has the right fields but was not made by KeyframeEase, so it is refused, as is 1
    // in place of true. Orientation takes three eases, and so one is too few.
    const Case mistakes[] = {
        {"new KeyframeEase(0, 0)", "influence from 0.1 to 100"},
        {"cam.cameraOption.zoom.setSpatialTangentsAtKey(1, 0, 0)", "the property is not spatial"},
        {"cam.transform.orientation.setTemporalEaseAtKey(1, [new KeyframeEase(0, 50)])",
         "Array of 3 KeyframeEase objects expected"},
        {"cam.transform.position.setTemporalEaseAtKey(1, [{speed: 0, influence: 50}])",
         "An Array of KeyframeEase objects is expected"},
        {"cam.transform.position.setSpatialAutoBezierAtKey(1, 1)", "Boolean value expected"},
    };
    for (const Case& c : mistakes) {
        // A new capture for each row keeps a message logged by an earlier row from satisfying this
        // one.
        lmv_platform::LogCapture log;
        // Position, Orientation and Zoom all get a key before the mistaken call, so that key 1
        // exists and the error is about the argument under test rather than an index out of range.
        run(keys + "cam.transform.orientation.setValueAtTime(0, [0, 0, 0]);" +
            "cam.cameraOption.zoom.setValueAtTime(0, 900);" + c.script);
        EXPECT_TRUE(log.contains(c.error)) << c.script;
    }
}

TEST_F(PropertyModelTest, MistakesGetTheHostsErrorsAndChangeNothing) {
    struct Case {
        const char* statement;
        const char* logged;
    };
    // keyTime(1) on a property without keys reports the range "1 to 0", since the upper end is the
    // number of keys. The Zoom row first makes a key, which succeeds, and only then calls the
    // setValue that keys rule out.
    const Case cases[] = {
        {"cam.transform.position.setValue([1, 2])",
         "TypeError: Unable to call \"setValue\" because of parameter 1. Array of size 3 "
         "expected."},
        {"cam.cameraOption.zoom.setValue('far')",
         "TypeError: Unable to call \"setValue\" because of parameter 1. A number is expected."},
        {"cam.transform.orientation.keyTime(1)",
         "RangeError: Unable to call \"keyTime\" because of parameter 1. Value 1 out of range 1 to "
         "0."},
        {"cam.cameraOption.zoom.setValueAtTime(1, 5); cam.cameraOption.zoom.setValue(7)",
         "Error: Unable to call \"setValue\" because the property has keyframes."},
        {"cam.transform.position.nearestKeyIndex(0)",
         "Error: Unable to call \"nearestKeyIndex\" because the property has no keyframes."},
        {"cam.transform.position.value = [0, 0, 0]",
         "Error: Unable to set \"value\": it is read-only"},
        {"cam.transform.position.setValuesAtTimes([1], [])",
         "Error: Unable to call \"setValuesAtTimes\""},
        {"app.beginUndoGroup()", "TypeError: Unable to call \"beginUndoGroup\""},
    };
    // The text must follow the runner's own "Script error: " prefix directly, so the error's type,
    // such as TypeError or RangeError, is checked along with its message.
    for (const Case& c : cases) {
        lmv_platform::LogCapture log;
        run(std::string(kCamera) + c.statement);
        EXPECT_TRUE(log.contains(std::string("[LMV] Script error: ") + c.logged))
            << c.statement << "\n"
            << logText(log);
    }
    // Only Position and Orientation can be expected to be empty, because the Zoom row above leaves
    // its one valid key behind.
    EXPECT_TRUE(layer("Camera 1")->streams.at(StreamId::Position).keys.empty());
    EXPECT_TRUE(layer("Camera 1")->streams.at(StreamId::Orientation).keys.empty());

    // The variable p is a global that outlives its script, so a later script can still use it
    // after its layer is gone.
    run("var cam = app.project.activeItem.layer('Camera 1'); var p = cam.transform.position;");
    run("app.project.activeItem.layer('Camera 1').name");
    // The layer is deleted through the host, not by a script, so the script's p is not told.
    // Reading it must find that out and raise an error instead of giving an old value.
    host().project.deleteLayer(*activeComp().comp, layer("Camera 1")->id);
    lmv_platform::LogCapture log;
    run("p.value");
    EXPECT_TRUE(log.contains("[LMV] Script error: Error: Object is invalid")) << logText(log);
}

TEST_F(PropertyModelTest, AnUndoGroupIsUndoneAsOneStep) {
    hostsim::Layer& camera = *layer("Camera 1");
    // A copy, whereas camera is a reference to the live layer, so this keeps the state from before
    // the scripts for the comparison at the end.
    auto before = camera.streams;
    // The group opened inside 'Dolly In' adds no entry of its own, and its endUndoGroup() closes
    // only the inner level. The history therefore gets one name for the two Position keys and the
    // Zoom value together.
    run(std::string(kCamera) +
        "app.beginUndoGroup('Dolly In');"
        "var p = cam.transform.position;"
        "p.setValueAtTime(0, [960, 540, -2000]); p.setValueAtTime(1, [960, 540, -1500]);"
        "app.beginUndoGroup('nested'); cam.cameraOption.zoom.setValue(1200); app.endUndoGroup();"
        "app.endUndoGroup();");
    run(std::string(kCamera) +
        "app.beginUndoGroup('Roll'); cam.transform.zRotation.setValue(15); app.endUndoGroup();");
    EXPECT_EQ(host().project.undoHistory().names(), (std::vector<std::string>{"Dolly In", "Roll"}));

    // undo() returns the name of the entry it took back. The newest goes first, so the roll is 0
    // again while the two Position keys of the older group remain.
    EXPECT_EQ(host().project.undo(), "Roll");
    EXPECT_EQ(camera.streams.at(StreamId::Rotation).value[0], 0);
    EXPECT_EQ(camera.streams.at(StreamId::Position).keys.size(), 2u);
    EXPECT_EQ(host().project.undo(), "Dolly In");
    // The streams of the copy are compared by value and number of keys, which covers the nested
    // Zoom change as well as the Position keys. The stream's name in the message tells which one
    // was not restored.
    for (const auto& [id, stream] : before) {
        const auto& now = camera.streams.at(id);
        EXPECT_EQ(now.value, stream.value) << hostsim::streamName(id);
        EXPECT_EQ(now.keys.size(), stream.keys.size()) << hostsim::streamName(id);
    }
    // With both entries taken back there is nothing left to undo, which is answered by an empty
    // optional rather than an error.
    EXPECT_EQ(host().project.undo(), std::nullopt);
}

// Outside a group each change is an entry of its own (the scripting guide's example undoes
// three renames one by one), and undo takes back only what its entry changed: a tool's
// undo never reaches keys written after it. The history keeps the host's 32 levels.
// The scripting guide's app.endUndoGroup(): an end without a beginning is an error, and a
// group a script leaves open is closed when the script ends.
// An Orientation turns from key to key as one rotation, the shortest way (Rotation properties
// turn as many times as their values say): a roll of a whole turn between two keys does not
// turn, and keys either side of 180 degrees go through it.
TEST_F(PropertyModelTest, OrientationTurnsTheShortestWayBetweenKeys) {
    // Angles in degrees at two keys, and an orientation that looks the same as the one expected
    // halfway between them.
    struct Case {
        hostsim::Vec3 from, to, middle;
    };
    // From -170 to 170 the plain numbers would pass through 0 in the middle, a turn of 340
    // degrees. The short way is 20 degrees, with its middle at -180.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 360}, {0, 0, 360}},      // a whole turn: none at all
        {{0, -170, 0}, {0, 170, 0}, {0, -180, 0}},  // through 180, not through 0
        {{0, 0, 0}, {0, 90, 0}, {0, 45, 0}},        // less than half a turn: as a line
        {{30, 0, 0}, {30, 0, 40}, {30, 0, 20}},     // a roll of a tilted camera
    };
    for (const Case& c : cases) {
        // The keys are at 0 and 2 s so that 1 s is exactly halfway.
        run(std::string(kCamera) + "cam.transform.orientation.setValuesAtTimes([0, 2], [[" +
            std::to_string(c.from[0]) + "," + std::to_string(c.from[1]) + "," +
            std::to_string(c.from[2]) + "],[" + std::to_string(c.to[0]) + "," +
            std::to_string(c.to[1]) + "," + std::to_string(c.to[2]) + "]]);");
        // Axes are compared instead of angles because different numbers can mean one orientation:
        // 0 and 360, or 180 and -180, point the same way but would not compare equal.
        hostsim::CameraAxes got = hostsim::orientationAxes(
            layer("Camera 1")->streams.at(StreamId::Orientation).valueAt(1));
        hostsim::CameraAxes want = hostsim::orientationAxes(c.middle);
        // Right and forward together fix the rotation, so the third axis needs no check. The small
        // tolerance allows for rounding in the sines and cosines.
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(got.right[i], want.right[i], 1e-9) << c.to[1] << " " << c.to[2];
            EXPECT_NEAR(got.forward[i], want.forward[i], 1e-9) << c.to[1] << " " << c.to[2];
        }
        // The cases share one camera, so its keys are taken off before the next pair is written.
        layer("Camera 1")->streams.at(StreamId::Orientation).keys.clear();
    }
}

TEST_F(PropertyModelTest, UndoGroupsAreClosedAsTheGuideSays) {
    lmv_platform::LogCapture log;
    // The error stops the script before it reaches 'ended', so the helper's preset text comes
    // back.
    EXPECT_EQ(run("app.endUndoGroup(); 'ended'"), "(error)");
    EXPECT_TRUE(log.contains(
        "[LMV] Script error: Error: endUndoGroup() was called without beginUndoGroup()"))
        << lmv_test::logText(log);

    // There is no endUndoGroup() here on purpose. If the group stayed open, the second script's
    // key would join it and the history would hold only "Left open". A change made outside a group
    // is listed under the name of the method that made it.
    run(std::string(kCamera) +
        "app.beginUndoGroup('Left open');"
        "cam.transform.position.setValueAtTime(1, [1, 2, 3]);");
    run(std::string(kCamera) + "cam.transform.position.setValueAtTime(2, [4, 5, 6]);");
    EXPECT_EQ(host().project.undoHistory().names(),
              (std::vector<std::string>{"Left open", "setValueAtTime"}))
        << "the next script's change is an entry of its own";
}

TEST_F(PropertyModelTest, EachChangeOutsideAGroupIsAnEntryAndUndoTakesBackOnlyItsOwn) {
    hostsim::Layer& camera = *layer("Camera 1");
    // Position gets a key inside the group and another outside it, with two Orientation keys in
    // between. An undo that put back a whole saved layer or lost track of the order would show up
    // in the counts below.
    run(std::string(kCamera) +
        "app.beginUndoGroup('Camera Moves');"
        "cam.transform.position.setValueAtTime(5, [960, 540, -2000]);"
        "app.endUndoGroup();"
        "cam.transform.orientation.setValueAtTime(0, [0, 1, 0]);"
        "cam.transform.orientation.setValueAtTime(1, [0, 2, 0]);"
        "cam.transform.position.setValueAtTime(0, [0, 0, -1000]);");
    EXPECT_EQ(host().project.undoHistory().names(),
              (std::vector<std::string>{"Camera Moves", "setValueAtTime", "setValueAtTime",
                                        "setValueAtTime"}));
    // These references are read again after each undo, so the checks rely on undo changing the
    // streams in place and not replacing them.
    auto& position = camera.streams.at(StreamId::Position).keys;
    auto& orientation = camera.streams.at(StreamId::Orientation).keys;

    // The last change was the Position key at 0 s. It goes, and the group's key at 5 s moves from
    // index 1 to index 0.
    EXPECT_EQ(host().project.undo(), "setValueAtTime");
    ASSERT_EQ(position.size(), 1u) << "the newest key came off, the tool's stayed";
    EXPECT_EQ(position[0].time, 5);
    EXPECT_EQ(orientation.size(), 2u);
    // Two more steps take off the Orientation keys, newest first, and leave the group's Position
    // key alone until its own entry is undone.
    EXPECT_EQ(host().project.undo(), "setValueAtTime");
    EXPECT_EQ(host().project.undo(), "setValueAtTime");
    EXPECT_TRUE(orientation.empty());
    EXPECT_EQ(position.size(), 1u);
    EXPECT_EQ(host().project.undo(), "Camera Moves");
    EXPECT_TRUE(position.empty());

    // The values 0 to 39 make 40 entries, more than the history keeps.
    std::string many = kCamera;
    for (int i = 0; i < 40; ++i)
        many += "cam.transform.zRotation.setValue(" + std::to_string(i) + ");";
    run(many);
    EXPECT_EQ(host().project.undoHistory().size(), hostsim::UndoHistory::kLevels);
    // With 32 levels the entries for 0 to 7 are dropped and the oldest one kept is the change from
    // 7 to 8. Undoing all of them therefore ends at 7, not at the camera's first value, and a
    // further undo finds nothing.
    for (size_t i = 0; i < hostsim::UndoHistory::kLevels; ++i) host().project.undo();
    EXPECT_EQ(camera.streams.at(StreamId::Rotation).value[0], 7) << "the oldest 8 fell off";
    EXPECT_EQ(host().project.undo(), std::nullopt);
}

}  // namespace

namespace {

// Expressions as the scripting guide describes Property.expression, expressionEnabled,
// expressionError and valueAtTime(time, preExpression).
TEST_F(PropertyModelTest, AnExpressionAppliesAboveTheKeysAndPreExpressionReadsBeneathIt) {
    // The keys are linear from 1000 to 2000 over two seconds, and inside the expression value is
    // what they give at that time, so both layers of the result can be told apart by number.
    std::string set = std::string(kCamera) +
                      "var z = cam.cameraOption.zoom; z.setValuesAtTimes([0, 2], [1000, 2000]);"
                      "z.expression = 'value + time * 10';";
    // At 1 s the keys give 1500. Passing true reads that value beneath the expression, and passing
    // false adds 1 * 10 and gives 1510.
    EXPECT_EQ(
        run(set + "[z.expressionEnabled, z.expressionError === '', z.canSetExpression,"
                  " z.valueAtTime(1, true), z.valueAtTime(1, false), z.isTimeVarying].join()"),
        "true,true,true,1500,1510,true");
    EXPECT_EQ(run(std::string(kCamera) + "cam.cameraOption.zoom.value"), "1000")
        << "value, at the composition's time 0, has the expression applied (plus 0)";
    // Position has no keys here, so the difference between a and b comes from the expression
    // alone. The second read at 1.3 s must equal the first, which a wiggle drawing new random
    // numbers on each call would not.
    EXPECT_EQ(run(std::string(kCamera) +
                  "var p = cam.transform.position; p.expression = 'wiggle(2, 30)';"
                  "var a = p.valueAtTime(1.3, false), b = p.valueAtTime(1.3, true);"
                  "[a.length, Math.abs(a[0] - b[0]) <= 30, a[0] !== b[0],"
                  " p.valueAtTime(1.3, false).join() === a.join()].join()"),
              "3,true,true,true")
        << "wiggle moves round the value within its amplitude, the same at the same time";

    // Turned off, the value beneath shows; on again, the expression.
    EXPECT_EQ(
        run(std::string(kCamera) + "var z = cam.cameraOption.zoom; z.expressionEnabled = false;"
                                   "var off = z.valueAtTime(1, false); z.expressionEnabled = true;"
                                   "[off, z.valueAtTime(1, false)].join()"),
        "1500,1510");
    // The stream itself keeps the text, the switch and the two keys side by side, so turning the
    // expression off and on again loses none of them.
    const auto& zoom = layer("Camera 1")->streams.at(StreamId::Zoom);
    EXPECT_EQ(zoom.expression, "value + time * 10");
    EXPECT_TRUE(zoom.expressionEnabled);
    EXPECT_EQ(zoom.keys.size(), 2u) << "an expression writes no key";
}

TEST_F(PropertyModelTest, AnExpressionThatFailsIsKeptOffWithItsError) {
    struct Case {
        const char* statement;
        const char* logged;  // empty: no script error
        const char* state;   // expression, enabled, error after it
    };
    // The rows run in this order on one Zoom property and build on each other: the empty text
    // clears the error left by the row before, and the last two rows expect that cleared state.
    // '[1, 2]' is valid script but gives two numbers where Zoom takes one.
    const Case cases[] = {
        {"z.expression = 'value +* 2'", "Error: Unable to set \"expression\": SyntaxError",
         "value +* 2|false|SyntaxError"},
        {"z.expression = '[1, 2]'",
         "Error: Unable to set \"expression\": Expression result must be of dimension 1",
         "[1, 2]|false|Expression result must be of dimension 1"},
        {"z.expression = ''", "", "|false|"},
        {"z.expressionEnabled = true",
         "Error: Unable to set \"expressionEnabled\": the property has no valid expression",
         "|false|"},
        {"cam.cameraOption.zoom.valueAtTime(1)",
         "Error: Unable to call \"valueAtTime\" because of parameter 2. Boolean value expected.",
         "|false|"},
    };
    for (const Case& c : cases) {
        lmv_platform::LogCapture log;
        // The state is read in the same script as the statement, which works only if the statement
        // does not throw.
        std::string answer =
            run(std::string(kCamera) + "var z = cam.cameraOption.zoom; " + c.statement +
                "; [z.expression, z.expressionEnabled, z.expressionError].join('|')");
        // A row with an expected error never got as far as reading the state, so a second script
        // reads it. This also shows that the refused text and its error are kept on the property
        // after the failing script has ended.
        if (*c.logged) {
            EXPECT_TRUE(log.contains(std::string("[LMV] Script error: ") + c.logged))
                << c.statement << "\n"
                << logText(log);
            answer = run(std::string(kCamera) +
                         "var z = cam.cameraOption.zoom;"
                         "[z.expression, z.expressionEnabled, z.expressionError].join('|')");
        }
        // Only the beginning is compared, because the engine's own wording follows "SyntaxError".
        EXPECT_EQ(answer.substr(0, std::string(c.state).size()), c.state) << c.statement;
    }
    // One that fails only later, at a time it is run for, is turned off there with its error.
    EXPECT_EQ(run(std::string(kCamera) +
                  "var z = cam.cameraOption.zoom; z.expression = 'if (time > 1) nothing(); value';"
                  "var v = z.valueAtTime(2, false);"
                  "[v === z.valueAtTime(2, true), z.expressionEnabled, "
                  "/nothing/.test(z.expressionError)].join()"),
              "true,false,true");
}

}  // namespace

namespace {

// Layer.parent as the scripting guide's Layer page describes it: another layer or null.
// The scripting guide's Layer.autoOrient: an AutoOrientType, read and written; a new camera
// orients toward its point of interest, as in the host, and the render follows the setting.
TEST_F(PropertyModelTest, ALayersAutoOrientationIsOneOfTheGuidesTypes) {
    const std::string cam = "var cam = app.project.activeItem.layer('Camera 1'); ";
    EXPECT_EQ(run(cam + "cam.autoOrient === AutoOrientType.CAMERA_OR_POINT_OF_INTEREST"), "true");
    // The one script setting is held as two flags on the layer. ALONG_PATH must set alongPath and
    // clear autoOrient, and NO_AUTO_ORIENT must clear both, so that they are not left on together.
    EXPECT_EQ(run(cam + "cam.autoOrient = AutoOrientType.ALONG_PATH; cam.autoOrient === "
                        "AutoOrientType.ALONG_PATH"),
              "true");
    EXPECT_TRUE(layer("Camera 1")->alongPath);
    EXPECT_FALSE(layer("Camera 1")->autoOrient);
    EXPECT_EQ(run(cam + "cam.autoOrient = AutoOrientType.NO_AUTO_ORIENT; cam.autoOrient === "
                        "AutoOrientType.NO_AUTO_ORIENT"),
              "true");
    EXPECT_FALSE(layer("Camera 1")->alongPath || layer("Camera 1")->autoOrient);
    // The first is a real AutoOrientType, but not one a camera accepts; true and 1 are not of that
    // type at all. The setting is read back after the refusal to see that it still is
    // NO_AUTO_ORIENT.
    for (const char* bad : {"cam.autoOrient = AutoOrientType.CHARACTERS_TOWARD_CAMERA",
                            "cam.autoOrient = true", "cam.autoOrient = 1"}) {
        lmv_platform::LogCapture log;
        run(cam + bad);
        EXPECT_TRUE(log.contains("Unable to set \"autoOrient\"")) << bad;
        EXPECT_EQ(run(cam + "cam.autoOrient === AutoOrientType.NO_AUTO_ORIENT"), "true")
            << "a refused setting changes nothing";
    }
}

TEST_F(PropertyModelTest, ALayersParentIsAnotherLayerOfItsCompositionOrNull) {
    const std::string comp =
        "var c = app.project.activeItem, cam = c.layer('Camera 1'), "
        "red = c.layer('Red Block'); ";
    EXPECT_EQ(run(comp + "cam.parent === null"), "true");
    // This parent stays set for the rows below. Without it, red.parent = cam would not close a
    // loop and there would be nothing to refuse.
    EXPECT_EQ(
        run(comp + "cam.parent = red; [cam.parent.name, cam.parent instanceof AVLayer].join()"),
        "Red Block,true");
    struct Case {
        const char* statement;
        const char* logged;
    };
    // The first message is also the beginning of the second, and as the log is searched for a part
    // of its text, the first row accepts either wording.
    const Case cases[] = {
        {"cam.parent = cam",
         "Error: Unable to set \"parent\": a layer cannot be parented to itself"},
        {"red.parent = cam",
         "Error: Unable to set \"parent\": a layer cannot be parented to itself or to one of its "
         "children"},
        {"cam.parent = 'Red Block'",
         "TypeError: Unable to set \"parent\": a Layer or null is expected"},
    };
    for (const Case& c : cases) {
        lmv_platform::LogCapture log;
        run(comp + c.statement);
        EXPECT_TRUE(log.contains(std::string("[LMV] Script error: ") + c.logged))
            << c.statement << "\n"
            << logText(log);
    }
    EXPECT_EQ(run(comp + "cam.parent.name"), "Red Block") << "a refused setting changes nothing";
    // Deleting the parent leaves its child where it is, without one.
    host().project.deleteLayer(*activeComp().comp, layer("Red Block")->id);
    // The child's link is cleared by the deletion, so a script reads null and not a layer that no
    // longer exists.
    EXPECT_EQ(run("app.project.activeItem.layer('Camera 1').parent === null"), "true");
    // The shared beginning looks up 'Red Block' although it is deleted; that lookup must not throw
    // for the script to reach its answer. Setting null on a layer that has no parent is accepted.
    EXPECT_EQ(run(comp + "cam.parent = null; cam.parent === null"), "true");
}

}  // namespace
