// The plug-in's script runner against hostsim's script engine and object model.
#include "host/script_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/plugin_session.h"
#include "platform/log.h"

namespace {

using hostsim::host;
using lmv_test::logText;
using lmv_test::PluginSession;

using ScriptRunnerTest = PluginSession;

// The cases run in order against one host, and what a script sets stays set. The footage time is
// read as 0 before the next case sets it to 2, so reordering the cases can change their results.
TEST_F(ScriptRunnerTest, AResultComesBackAsTextAndEveryHandleIsFreed) {
    struct Case {
        const char* script;
        // One flag covers both directions: true reads the script and writes the result in the
        // system code page, false uses UTF-8 for both.
        bool platformEncoding;
        const char* result;
    };
    // Results are the text JavaScript's own string conversion gives, so 30 * 2 comes back as "60"
    // and a missing layer as "null". In the encoding cases, the é is two bytes in UTF-8 and one in
    // Windows-1252, yet both scripts must count 4 characters. A euro sign comes back as the single
    // byte 80, and a character the code page lacks as a question mark.
    const Case cases[] = {
        {"'a' + 'b'", true, "ab"},
        {"app.project.activeItem.name", true, "Main Comp"},
        {"app.project.activeItem.frameRate * 2", true, "60"},
        {"app.project.activeItem instanceof CompItem", true, "true"},
        {"app.project.activeItem.layer('No such layer')", true, "null"},
        {"app.project.activeItem.layer(1).name", true, "Camera 1"},
        // The guide's classes: comps and footage are AVItems, with a rate, a frame duration
        // and a time of their own.
        {"var f = app.project.item(3); [f.name, f instanceof AVItem, f instanceof CompItem, "
         "app.project.activeItem instanceof AVItem, f.frameRate, f.time, "
         "Math.round(1 / f.frameDuration)].join(' ')",
         true, "clip.mov true false true 30 0 30"},
        {"var f = app.project.item(3); f.time = 2; f.time", true, "2"},
        // A view's options keep what a script set; a view itself has no camera to set.
        {"var v = app.project.activeItem.openInViewer().views[0]; v.options.exposure = 2.5; "
         "v.setActive() + ' ' + v.active + ' ' + v.options.exposure + ' ' + "
         "app.project.activeItem.openInViewer().views[0].options.exposure + ' ' + "
         "('activeCamera' in v)",
         true, "true true 2.5 2.5 false"},
        // UTF-8 both ways, and the system code page (Windows-1252) both ways.
        {"'caf\xC3\xA9'.length", false, "4"},
        {"'caf\xE9'.length", true, "4"},
        {"'\\u00e9'", false, "\xC3\xA9"},
        {"'\\u00e9\\u20ac'", true, "\xE9\x80"},
        {"'\\u4e2d'", true, "?"},  // not in the code page
    };
    for (const Case& c : cases) {
        // Starting from a marker makes a run that never writes its result fail the comparison.
        std::string result = "unchanged";
        ScriptRunner::run(c.script, &result, c.platformEncoding);
        EXPECT_EQ(result, c.result) << c.script;
    }
    // Checked once after the loop: a handle leaked by any case would still be counted here.
    EXPECT_EQ(host().liveMemory(), 0) << "every result handle was freed";
}

TEST_F(ScriptRunnerTest, AnErrorIsLoggedAndTheResultIsLeftAlone) {
    struct Case {
        const char* script;
        const char* logged;
    };
    // Each entry is only a part of the expected message. Where the wording belongs to the script
    // engine, as for the syntax error, just the kind of error is pinned.
    const Case cases[] = {
        {"throw new Error('boom')", "[LMV] Script error: Error: boom"},
        {"this is not a script", "[LMV] Script error: SyntaxError"},
        {"app.project.activeItem.layer(0)", "[LMV] Script error: RangeError: Layer index 0"},
        {"app.project.activeItem.layer({})",
         "[LMV] Script error: TypeError: layer() takes a layer index or a layer name"},
        {"app.project.activeItem.time = 'soon'",
         "[LMV] Script error: TypeError: Unable to set \"time\""},
        {"app.project.activeItem.time = 11", "[LMV] Script error: RangeError"},
        {"app.project.activeItem.openInViewer().views[0].camera = 1",
         "[LMV] Script error: Error: Unable to set \"camera\""},
        {"app.project.activeItem.openInViewer().views[0].activeCamera = "
         "app.project.activeItem.layer('Red Block')",
         "[LMV] Script error: Error: Unable to set \"activeCamera\": a view has no such "
         "property"},
        {"app.project.activeItem.openInViewer().views[0].options.exposure = 41",
         "[LMV] Script error: TypeError: Unable to set \"exposure\""},
        {"new CompItem()", "[LMV] Script error: Error: CompItem objects are made by the host"},
        {"app.project.item(99)", "[LMV] Script error: RangeError: Item index 99"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that a message logged by an earlier script cannot
        // satisfy a later check.
        lmv_platform::LogCapture log;
        std::string result = "unchanged";
        ScriptRunner::run(c.script, &result, true);
        EXPECT_EQ(result, "unchanged") << c.script;
        EXPECT_TRUE(log.contains(c.logged)) << c.script << "\n" << logText(log);
    }
    EXPECT_EQ(host().liveMemory(), 0) << "every error handle was freed";
    // Two of the scripts try to set this time, to 'soon' and to 11 in a 10 s composition. Both
    // must fail without changing it.
    EXPECT_EQ(host().project.itemByName("Main Comp")->comp->time, 0);
}

// The script ends in a string, so there is a result to free even though the caller takes none. The
// changed time proves that the script ran, without which the memory check would mean nothing.
TEST_F(ScriptRunnerTest, WithoutAResultPointerTheResultIsStillFreed) {
    ScriptRunner::run("app.project.activeItem.time = 1.5; 'done'", nullptr, true);
    EXPECT_EQ(host().project.itemByName("Main Comp")->comp->time, 1.5);
    EXPECT_EQ(host().liveMemory(), 0);
}

TEST_F(ScriptRunnerTest, AnObjectWhoseLayerWasDeletedIsInvalidNotACrash) {
    // A var at the top level stays defined between runs, so the second script can still reach the
    // object after its layer has gone.
    ScriptRunner::run("var kept = app.project.activeItem.layer('Floor');", nullptr, true);
    hostsim::Composition& comp = *host().project.itemByName("Main Comp")->comp;
    // The layer is deleted through the project model, not by a script, so the script object gets
    // no notice from the engine and has to find out when it is used.
    ASSERT_TRUE(host().project.deleteLayer(comp, hostsim::Project::layerByName(comp, "Floor")->id));
    lmv_platform::LogCapture log;
    std::string result;
    ScriptRunner::run("kept.name", &result, true);
    EXPECT_TRUE(log.contains("[LMV] Script error: Error: Object is invalid")) << logText(log);
}

// The scripting guide's Project.activeItem: null "if multiple items are selected"; the
// selection itself is there (Project.selection).
TEST_F(ScriptRunnerTest, WithSeveralItemsSelectedScriptsSeeNoActiveItem) {
    auto& project = host().project;
    // String() turns a null active item into the text "null", and the conditional avoids reading a
    // name from the first entry of an empty selection.
    const char* script =
        "String(app.project.activeItem) + ' ' + app.project.selection.length + ' ' + "
        "(app.project.selection.length ? app.project.selection[0].name : '-')";
    struct Case {
        std::vector<std::string> selected;
        const char* result;
    };
    // Only the two-item case hides the active item; an empty selection still has one. The last
    // case also shows that the selection keeps its order, with clip.mov first.
    const Case cases[] = {
        {{}, "[object CompItem] 0 -"},
        {{"Main Comp"}, "[object CompItem] 1 Main Comp"},
        {{"clip.mov", "Main Comp"}, "null 2 clip.mov"},
    };
    for (const Case& c : cases) {
        // The project is shared by all the cases, so each one starts from an empty selection.
        project.selected.clear();
        for (const std::string& name : c.selected)
            project.selected.push_back(project.itemByName(name));
        std::string result;
        ScriptRunner::run(script, &result, true);
        EXPECT_EQ(result, c.result);
    }
}

// A name outside the Basic Multilingual Plane counts as the host's UTF-16 strings count it
// (an emoji is two units), whether it comes from the project or from a literal, and the two
// are the same string.
TEST_F(ScriptRunnerTest, ANameWithAnEmojiIsFoundAndCountedAsInTheHost) {
    // The emoji is four bytes in UTF-8 and one code point, but a surrogate pair in UTF-16. "Cam "
    // takes units 0 to 3, so the length is 4 + 2 = 6 and unit 4 is the high surrogate, d83d.
    const std::string name = "Cam \xF0\x9F\x98\x80";
    host().project.addLayer(*activeComp().comp, hostsim::LayerType::Camera, name);
    std::string result;
    // The project's name and the literal reach the engine by different routes, so finding the
    // layer by name and the strict comparison both fail if the two are decoded differently. The
    // joined script is a temporary that lives until the call returns.
    ScriptRunner::run(("var n = '" + name +
                       "'; var l = app.project.activeItem.layer(n); "
                       "[l.name.length, n.length, l.name === n, n.charCodeAt(4).toString(16)]"
                       ".join(' ')")
                          .c_str(),
                      &result, false);
    EXPECT_EQ(result, "6 6 true d83d");
    // The added layer is now the first one in the composition.
    ScriptRunner::run("app.project.activeItem.layer(1).name", &result, false);
    EXPECT_EQ(result, name) << "and it comes back as the UTF-8 it went in as";
}

// Two separate runs share one global scope: the function declared by the first is called by the
// second, giving 2 * 21 = 42.
TEST_F(ScriptRunnerTest, WhatOneScriptDefinesIsThereForTheNext) {
    ScriptRunner::run("function lmvTwice(x) { return 2 * x; }", nullptr, false);
    std::string result;
    ScriptRunner::run("typeof lmvTwice + ' ' + lmvTwice(21)", &result, false);
    EXPECT_EQ(result, "function 42");
}

// The second script catches errors inside an endless loop. If the stop were an ordinary exception
// that its catch could swallow, the script would simply go round again and this test would never
// finish.
TEST_F(ScriptRunnerTest, ARunawayScriptIsStoppedWithAnError) {
    for (const char* script :
         {"while (true) {}", "for (;;) { try { while (true) {} } catch (e) {} }"}) {
        lmv_platform::LogCapture log;
        std::string result = "unchanged";
        ScriptRunner::run(script, &result, true);
        EXPECT_EQ(result, "unchanged");
        EXPECT_TRUE(log.contains("[LMV] Script error: ")) << script;
        // The host still runs scripts afterwards.
        ScriptRunner::run("app.project.activeItem.name", &result, true);
        // The same string is reused on purpose: it still held the marker, so the name can only
        // come from this run.
        EXPECT_EQ(result, "Main Comp");
    }
}

}  // namespace

namespace {

// The host's language is ECMAScript 3: what later editions added is not there, and a script
// that uses it fails with the kind of error the host gives.
TEST_F(ScriptRunnerTest, ScriptsRunAtTheHostsLanguageLevel) {
    // The second field has two uses: in the first table it is the kind of error expected in the
    // log, in the second the expected result, where null means that the result is checked by a
    // search instead.
    struct Case {
        const char* script;
        const char* logged;
    };
    // The kind of error follows from how the feature is missing. An unknown global such as JSON or
    // Map is a ReferenceError, calling a method that an existing object lacks is a TypeError, and
    // accessor syntax fails as a SyntaxError before anything runs.
    const Case missing[] = {
        {"JSON.stringify({a: 1})", "ReferenceError"},
        {"[1, 2].forEach(function () {})", "TypeError"},
        {"[1, 2].map(function (x) { return x; })", "TypeError"},
        {"[1, 2].filter(function () { return true; })", "TypeError"},
        {"[1, 2].reduce(function (a, b) { return a + b; })", "TypeError"},
        {"[1, 2].indexOf(2)", "TypeError"},
        {"[1, 2].some(function () { return true; })", "TypeError"},
        {"Array.isArray([])", "TypeError"},
        {"Object.keys({a: 1})", "TypeError"},
        {"Object.create(null)", "TypeError"},
        {"Object.defineProperty({}, 'a', {value: 1})", "TypeError"},
        {"(function () {}).bind(null)", "TypeError"},
        {"' x '.trim()", "TypeError"},
        {"Date.now()", "TypeError"},
        {"new Date(0).toISOString()", "TypeError"},
        {"var o = { get x() { return 1; } }; o.x", "SyntaxError"},
        {"var o = {a: 1,\n  set y(v) {}}", "SyntaxError"},
        {"new Proxy({}, {})", "ReferenceError"},
        {"Number.isFinite(1)", "TypeError"},
        {"Math.trunc(1.5)", "TypeError"},
        {"globalThis.app", "ReferenceError"},
        {"new Map()", "ReferenceError"},
        {"[1, 2].find(function () { return true; })", "TypeError"},
        {"'7'.padStart(3, '0')", "TypeError"},
    };
    for (const Case& c : missing) {
        lmv_platform::LogCapture log;
        std::string result = "unchanged";
        ScriptRunner::run(c.script, &result, false);
        EXPECT_EQ(result, "unchanged") << c.script;
        // The kind has to follow the prefix directly, so an error of another kind that merely
        // mentions this one does not pass.
        EXPECT_TRUE(log.contains(std::string("[LMV] Script error: ") + c.logged))
            << c.script << "\n"
            << logText(log);
    }
    // What ES3 has stays, and the object model works without what was taken away.
    const Case present[] = {
        {"[3, 1, 2].sort().join(',') + [1].concat([2]).length", "1,2,32"},
        {"var o = {get: 1, set: 2, 'get x()': 3}; o.get + o.set + o['get x()']", "6"},
        {"'a,b'.split(',').length + ' ' + 'abc'.charAt(1) + ' ' + (typeof Math.floor)",
         "2 b function"},
        {"// get x() {\n'comment' + \" get y(){\"", "comment get y(){"},
        {"app.project.activeItem.layer(1).name + ' ' + app.project.activeItem.numLayers", nullptr},
    };
    // The first result is "1,2,3" with the length 2 appended, hence "1,2,32". The cases with get
    // and set use them as plain property names, in a quoted key, in a comment and in a string,
    // none of which may be taken for an accessor; the three properties add up to 6.
    for (const Case& c : present) {
        std::string result = "unchanged";
        ScriptRunner::run(c.script, &result, false);
        // The case without an expected text depends on the number of layers, so only the name and
        // the space after it are looked for.
        if (c.logged)
            EXPECT_EQ(result, c.logged) << c.script;
        else
            EXPECT_NE(result.find("Camera 1 "), std::string::npos) << c.script << ": " << result;
    }
}

}  // namespace
