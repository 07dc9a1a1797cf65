// Natives over one stream of one layer, addressed by layer id and the host's stream number,
// and the classes scripts see (the prelude below). Every call looks the layer up again, so
// a property of a deleted layer is "Object is invalid", as in the host.
#include "hostsim/script/property_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "hostsim/host.h"
#include "hostsim/key_interpolation.h"
#include "hostsim/script/script_text.h"

namespace hostsim {

namespace {

// The host's interpolation type numbers (KeyframeInterpolationType).
constexpr int kLinear = 6612, kBezier = 6613, kHold = 6614;

// Raises a script error of the given kind. The message is passed as an argument to "%s" because it
// is built from other texts, in which a percent sign must not be read as a format.
[[noreturn]] void fail(duk_context* ctx, duk_errcode_t code, const std::string& message) {
    (void)duk_error(ctx, code, "%s", message.c_str());
    // duk_error does not return. Telling the compiler so lets callers use a checked pointer or
    // value right after a fail() without another branch.
    __builtin_unreachable();
}

// What one call works on: the layer, the composition whose time applies, and the stream with its
// number. The pointers lead into the project's own data and are used within the current call only;
// a script's property object keeps just the layer id and the stream number.
struct StreamRef {
    Layer* layer;
    Composition* comp;
    StreamId id;
    Stream* stream;
};

// propGet and propSet both begin here, with the layer id at index 0 and the stream number at index
// 1. A layer that has no such stream gives the same error as a deleted layer.
StreamRef streamArg(duk_context* ctx) {
    Composition* comp = nullptr;
    Layer* layer = host().project.layerById(duk_require_int(ctx, 0), &comp);
    if (!layer) fail(ctx, DUK_ERR_ERROR, "Object is invalid");
    // Looks without adding: a stream number the layer does not have must end in the error below
    // and not in a new, empty stream.
    auto found = layer->streams.find(static_cast<StreamId>(duk_require_int(ctx, 1)));
    if (found == layer->streams.end()) fail(ctx, DUK_ERR_ERROR, "Object is invalid");
    // The address is that of the stream inside the layer, so what propSet writes through it
    // changes the project itself.
    return {layer, comp, found->first, &found->second};
}

// The inverse of valueArg. A stream of one dimension gives a plain number, the others an array of
// exactly as many numbers as the stream has dimensions.
void pushValue(duk_context* ctx, const Stream& stream, const Vec3& value) {
    if (stream.dimensions == 1) {
        duk_push_number(ctx, value[0]);
        return;
    }
    // The array's index is absolute, so it stays right while each number is pushed above it and
    // taken off again by the put. The finished array is left on top, as the result.
    duk_idx_t array = duk_push_array(ctx);
    for (int i = 0; i < stream.dimensions; ++i) {
        duk_push_number(ctx, value[static_cast<size_t>(i)]);
        duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
    }
}

// parameter is counted as the script's author counts, not as the stack does: the value given to
// setValueAtTime lies at stack index 4 but is parameter 2. With "setValue", 1 and "A number is
// expected." the text is: Unable to call "setValue" because of parameter 1. A number is expected.
std::string parameterError(const char* method, int parameter, const std::string& what) {
    return std::string("Unable to call \"") + method + "\" because of parameter " +
           std::to_string(parameter) + ". " + what;
}

// Accepts only a finite number. "5" is not converted, and NaN or infinity is refused, which
// matters for key times: NaN has no place in an order, and keyAt searches by order. index is the
// place on the stack, parameter the number shown in the message.
double numberArg(duk_context* ctx, duk_idx_t index, const char* method, int parameter) {
    if (!duk_is_number(ctx, index) || !std::isfinite(duk_get_number(ctx, index)))
        fail(ctx, DUK_ERR_TYPE_ERROR, parameterError(method, parameter, "A number is expected."));
    return duk_get_number(ctx, index);
}

// A value of the stream's dimension: a number, or an array of that many numbers.
Vec3 valueArg(duk_context* ctx, duk_idx_t index, const Stream& stream, const char* method,
              int parameter) {
    // Starts at zero, so components past the stream's dimensions are 0.
    Vec3 value{};
    if (stream.dimensions == 1) {
        value[0] = numberArg(ctx, index, method, parameter);
        return value;
    }
    std::string expected = "Array of size " + std::to_string(stream.dimensions) + " expected.";
    // The length must match exactly. For three dimensions, [1, 2] is refused rather than filled
    // up, and [1, 2, 3, 4] rather than cut.
    if (!duk_is_array(ctx, index) ||
        duk_get_length(ctx, index) != static_cast<duk_size_t>(stream.dimensions))
        fail(ctx, DUK_ERR_TYPE_ERROR, parameterError(method, parameter, expected));
    for (int i = 0; i < stream.dimensions; ++i) {
        duk_get_prop_index(ctx, index, static_cast<duk_uarridx_t>(i));
        // The element just fetched is on top, at -1. A hole in the array reads as undefined and is
        // refused like any other value that is not a number.
        if (!duk_is_number(ctx, -1) || !std::isfinite(duk_get_number(ctx, -1)))
            fail(ctx, DUK_ERR_TYPE_ERROR, parameterError(method, parameter, expected));
        value[static_cast<size_t>(i)] = duk_get_number(ctx, -1);
        // Takes the element off again, so the stack does not grow with the loop.
        duk_pop(ctx);
    }
    return value;
}

// A 1-based key index that exists.
size_t keyArg(duk_context* ctx, duk_idx_t index, const Stream& stream, const char* method) {
    // The key index is the first parameter of each script method that comes here, hence the fixed
    // 1.
    double key = numberArg(ctx, index, method, 1);
    // The key is still a double here, so a fraction such as 1.5 can be refused instead of cut to
    // 1. Without keys the upper bound is 0, so no index passes.
    if (key != std::floor(key) || key < 1 || key > static_cast<double>(stream.keys.size()))
        fail(ctx, DUK_ERR_RANGE_ERROR,
             parameterError(method, 1,
                            "Value " + std::to_string(static_cast<long long>(key)) +
                                " out of range 1 to " + std::to_string(stream.keys.size()) + "."));
    // From the script's count to the vector's: key 1 is keys[0].
    return static_cast<size_t>(key) - 1;
}

// The key at `time`, a new one (the stream's value there) when none is: its 0-based index.
size_t keyAt(Stream& stream, double time) {
    // Needs the keys sorted by time. The slack of 1e-9 makes the search stop at a key that lies
    // just before the time as well: with keys at 0, 1 and 2 and a time of 1.0000000005, it stops
    // at the key at 1 and not at the one at 2.
    auto at = std::lower_bound(stream.keys.begin(), stream.keys.end(), time,
                               [](const Keyframe& k, double t) { return k.time < t - 1e-9; });
    // Times no more than 1e-9 apart count as the same key, so a tiny rounding difference between
    // two calls does not make a second key beside the first.
    if (at != stream.keys.end() && std::fabs(at->time - time) <= 1e-9)
        return static_cast<size_t>(at - stream.keys.begin());
    // Made while the stream is still without it. For keys at 0, 1 and 2 and a time of 1.5, the
    // search stopped at the key at 2, so the new key goes in before that one with index 2, and the
    // order by time is kept.
    Keyframe key = stream.newKey(time);
    // Inserting may move the keys: the index is taken from the new position only.
    auto inserted = stream.keys.insert(at, key);
    return static_cast<size_t>(inserted - stream.keys.begin());
}

// From a script's number to the name that keys store. Any other number gives nullptr, which the
// caller must test for before it assigns the name to a key.
const char* interpolationName(int type) {
    return type == kHold     ? "hold"
           : type == kBezier ? "bezier"
           : type == kLinear ? "linear"
                             : nullptr;
}

// The way back. A name that is neither "hold" nor "bezier" reads as linear, so the getters have a
// number to give in each case.
int interpolationType(const std::string& name) {
    return name == "hold" ? kHold : name == "bezier" ? kBezier : kLinear;
}

// How many eases a key of this stream has: one for a spatial property (its speed along the
// path), else one per dimension (the KeyframeEase page's examples).
int easeCount(const Stream& stream) {
    // With three dimensions, a spatial stream has one ease and any other has three. The flattened
    // arrays hold two numbers for each, so they are 2 and 6 long.
    return stream.spatial ? 1 : stream.dimensions;
}

// Callers run this ahead of keyArg, so on a property that is not spatial this error comes first,
// even when the key index is wrong too.
void requireSpatial(duk_context* ctx, const Stream& stream, const char* method) {
    if (!stream.spatial)
        fail(ctx, DUK_ERR_ERROR,
             std::string("Unable to call \"") + method + "\" because the property is not spatial.");
}

// An ease array as the prelude flattens it: speed, influence, speed, influence...
std::array<KeyframeEase, 3> easesArg(duk_context* ctx, duk_idx_t index, const Stream& stream,
                                     int parameter) {
    // setTemporalEaseAtKey is the one method that takes eases, so its name is fixed here.
    // parameter tells the in eases (2) from the out eases (3).
    const char* method = "setTemporalEaseAtKey";
    std::string expected =
        "Array of " + std::to_string(easeCount(stream)) + " KeyframeEase objects expected.";
    // The message counts eases, as the script's author does, while the length test counts the
    // flattened numbers, two for each ease.
    if (!duk_is_array(ctx, index) ||
        duk_get_length(ctx, index) != static_cast<duk_size_t>(2 * easeCount(stream)))
        fail(ctx, DUK_ERR_TYPE_ERROR, parameterError(method, parameter, expected));
    std::array<KeyframeEase, 3> eases{};
    for (int d = 0; d < easeCount(stream); ++d) {
        double pair[2];
        for (int j = 0; j < 2; ++j) {
            // Ease d takes the elements 2d and 2d + 1: speed at 0 and influence at 1 for the
            // first, 2 and 3 for the second.
            duk_get_prop_index(ctx, index, static_cast<duk_uarridx_t>(2 * d + j));
            if (!duk_is_number(ctx, -1) || !std::isfinite(duk_get_number(ctx, -1)))
                fail(ctx, DUK_ERR_TYPE_ERROR, parameterError(method, parameter, expected));
            pair[j] = duk_get_number(ctx, -1);
            duk_pop(ctx);
        }
        // The same limits as in the prelude's KeyframeEase constructor. They are tested again
        // because speed and influence are ordinary properties that a script can change once the
        // object is made. The speed may be any finite number, also a negative one.
        if (pair[1] < 0.1 || pair[1] > 100)
            fail(ctx, DUK_ERR_RANGE_ERROR,
                 parameterError(method, parameter, "An influence from 0.1 to 100 is expected."));
        eases[static_cast<size_t>(d)] = {pair[0], pair[1]};
    }
    // A spatial property's one ease stands for all its dimensions.
    for (int d = easeCount(stream); d < 3; ++d) eases[static_cast<size_t>(d)] = eases[0];
    // All three slots are filled by now, also for a stream with fewer dimensions, whose spare
    // slots repeat the first ease.
    return eases;
}

// h.propGet(layer, stream, what, argument)
duk_ret_t propGet(duk_context* ctx) {
    // The third argument names what is asked for. The fourth is undefined when the question takes
    // none, since installPropertyModel registers this function with four arguments.
    StreamRef ref = streamArg(ctx);
    Stream& s = *ref.stream;
    std::string what = duk_require_string(ctx, 2);
    if (what == "value") {
        // The value beneath any expression, at the composition's current time. Expressions are run
        // in the prelude: its value getter calls this first and hands the result to
        // withExpression.
        pushValue(ctx, s, s.valueAt(ref.comp->time));
    } else if (what == "compTime") {
        // The prelude asks for this time so that an expression runs for the same moment as the
        // value beneath it.
        duk_push_number(ctx, ref.comp->time);
    } else if (what == "valueAtTime") {
        // Also without the expression. The prelude's valueAtTime returns this number or array as
        // it is when its second parameter is true, and otherwise applies the expression to it.
        pushValue(ctx, s, s.valueAt(numberArg(ctx, 3, "valueAtTime", 1)));
    } else if (what == "expression") {
        // Given back as it was stored: expressionState keeps the engine's own bytes, so no
        // conversion is needed on either way.
        duk_push_string(ctx, s.expression.c_str());
    } else if (what == "expressionEnabled") {
        // The prelude reads this before it applies an expression. When it is false the text is
        // still kept, but it is not run.
        duk_push_boolean(ctx, s.expressionEnabled);
    } else if (what == "expressionError") {
        // Empty when the text has no recorded failure. The prelude refuses to switch an expression
        // on while there is an error, so a failed one has to be set anew.
        duk_push_string(ctx, s.expressionError.c_str());
    } else if (what == "numKeys") {
        duk_push_int(ctx, static_cast<int>(s.keys.size()));
    } else if (what == "isTimeVarying") {
        // True from the first key on. The prelude adds the other case, an enabled expression.
        duk_push_boolean(ctx, !s.keys.empty());
    } else if (what == "keyTime") {
        // keyArg is called inside the brackets, so a wrong index raises its error before the
        // vector is read.
        duk_push_number(ctx, s.keys[keyArg(ctx, 3, s, "keyTime")].time);
    } else if (what == "keyValue") {
        pushValue(ctx, s, s.keys[keyArg(ctx, 3, s, "keyValue")].value);
    } else if (what == "keyInInterpolationType" || what == "keyOutInterpolationType") {
        const Keyframe& k = s.keys[keyArg(ctx, 3, s, what.c_str())];
        // Keys hold names and scripts use numbers, so the stored side, in or out, is translated
        // here.
        duk_push_int(ctx, interpolationType(what == "keyInInterpolationType" ? k.in : k.out));
    } else if (what == "keyInTemporalEase" || what == "keyOutTemporalEase") {
        const Keyframe& k = s.keys[keyArg(ctx, 3, s, what.c_str())];
        const auto& eases = what == "keyInTemporalEase" ? k.easeIn : k.easeOut;
        // Flattened as speed, influence, speed, influence. The prelude's easesOf makes new
        // KeyframeEase objects from the pairs, so a script that alters one must set it again to
        // change the key.
        duk_idx_t array = duk_push_array(ctx);
        for (int d = 0; d < easeCount(s); ++d) {
            duk_push_number(ctx, eases[static_cast<size_t>(d)].speed);
            duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(2 * d));
            duk_push_number(ctx, eases[static_cast<size_t>(d)].influence);
            duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(2 * d + 1));
        }
    } else if (what == "keyInSpatialTangent" || what == "keyOutSpatialTangent") {
        requireSpatial(ctx, s, what.c_str());
        size_t key = keyArg(ctx, 3, s, what.c_str());
        Vec3 in{}, out{};
        // Asked of spatialTangents instead of read from spatialIn and spatialOut, because a key
        // with auto-Bezier on need not have its tangents in those fields; propSet fills them in
        // when auto-Bezier is turned off.
        spatialTangents(s, key, &in, &out);
        pushValue(ctx, s, what == "keyInSpatialTangent" ? in : out);
    } else if (what == "keySpatialAutoBezier" || what == "keySpatialContinuous") {
        requireSpatial(ctx, s, what.c_str());
        const Keyframe& k = s.keys[keyArg(ctx, 3, s, what.c_str())];
        duk_push_boolean(
            ctx, what == "keySpatialAutoBezier" ? k.spatialAutoBezier : k.spatialContinuous);
    } else if (what == "isSpatial") {
        // Lets a script find out beforehand whether the tangent calls would be refused by
        // requireSpatial.
        duk_push_boolean(ctx, s.spatial);
    } else if (what == "nearestKeyIndex") {
        double t = numberArg(ctx, 3, "nearestKeyIndex", 1);
        if (s.keys.empty())
            fail(ctx, DUK_ERR_ERROR,
                 "Unable to call \"nearestKeyIndex\" because the property has no keyframes.");
        // A key must be strictly nearer to replace the best so far, so on a tie the earlier one
        // stays. With keys at 0 and 1 and a time of 0.5, both are 0.5 away and the answer is key
        // 1. The keys are not empty here, so keys[0] exists.
        size_t best = 0;
        for (size_t i = 1; i < s.keys.size(); ++i)
            if (std::fabs(s.keys[i].time - t) < std::fabs(s.keys[best].time - t)) best = i;
        duk_push_int(ctx, static_cast<int>(best) + 1);
    } else {
        // An unknown name gives undefined and no error, so a name misspelled in the prelude shows
        // only as a value that is not there.
        return 0;
    }
    return 1;
}

// The undo history hears of a change once its arguments passed (a refused call changes
// nothing).
void willChange(const StreamRef& ref, const char* method) {
    // Must be called before the stream is touched: the history is handed the stream as it still
    // is, along with the layer id and stream number that tell which one it is.
    host().project.undoHistory().willChange(ref.layer->id, ref.id, *ref.stream, method);
}

// h.propSet(layer, stream, what, a, b, c)
duk_ret_t propSet(duk_context* ctx) {
    // The branches that change something keep one order: read and check the arguments, tell the
    // undo history, then write. A bad argument thus raises its error before the history hears of
    // anything, and a write moved ahead of willChange would show the history the new state in
    // place of the old.
    StreamRef ref = streamArg(ctx);
    Stream& s = *ref.stream;
    std::string what = duk_require_string(ctx, 2);
    if (what == "setValue") {
        // Tested before the argument is read, so on a property with keys this error comes first,
        // whatever value was passed.
        if (!s.keys.empty())
            fail(ctx, DUK_ERR_ERROR,
                 "Unable to call \"setValue\" because the property has keyframes. Use "
                 "setValueAtTime instead.");
        Vec3 value = valueArg(ctx, 3, s, "setValue", 1);
        willChange(ref, "setValue");
        s.value = value;
        return 0;
    }
    if (what == "setValueAtTime") {
        // A time without a key gets one through keyAt; at a time that has one, that key's value is
        // replaced. The prelude's setValuesAtTimes makes one such call for each pair, so pairs
        // before a refused one stay set.
        double t = numberArg(ctx, 3, "setValueAtTime", 1);
        Vec3 value = valueArg(ctx, 4, s, "setValueAtTime", 2);
        willChange(ref, "setValueAtTime");
        // keyAt may make the vector grow, which moves its elements. It therefore gives an index,
        // and the element is looked up only after the insertion.
        s.keys[keyAt(s, t)].value = value;
        return 0;
    }
    if (what == "expressionState") {  // text, on, error: checked by the script side
        // Text, switch and error are written together so that they agree with each other. Besides
        // the script's own settings, the prelude comes here when an expression fails while a value
        // is being read: the text stays, the switch goes off and the error is noted. A mere read
        // can therefore reach willChange too.
        std::string text = duk_require_string(ctx, 3);
        bool enabled = duk_require_boolean(ctx, 4);
        std::string error = duk_require_string(ctx, 5);
        willChange(ref, "expression");
        s.expression = text;
        s.expressionEnabled = enabled;
        s.expressionError = error;
        return 0;
    }
    if (what == "addKey") {
        double t = numberArg(ctx, 3, "addKey", 1);
        willChange(ref, "addKey");
        // When a key is already there, its index is returned and no second one is made. The + 1
        // turns it into the script's count.
        duk_push_int(ctx, static_cast<int>(keyAt(s, t)) + 1);
        return 1;
    }
    if (what == "removeKey") {
        size_t key = keyArg(ctx, 3, s, "removeKey");
        willChange(ref, "removeKey");
        // The keys after it move down by one: with three keys, removing key 1 makes the old key 2
        // the new key 1. A script that removes several by index has to count downwards.
        s.keys.erase(s.keys.begin() + static_cast<std::ptrdiff_t>(key));
        return 0;
    }
    if (what == "setInterpolationTypeAtKey") {
        size_t key = keyArg(ctx, 3, s, "setInterpolationTypeAtKey");
        // what equals the method's name in this branch, so it also serves for the error text. A
        // number that is no interpolation type gives nullptr here, which is tested once both sides
        // are known.
        const char* in = interpolationName(static_cast<int>(numberArg(ctx, 4, what.c_str(), 2)));
        // undefined is also what an omitted argument arrives as. The in type then holds for both
        // sides of the key.
        const char* out =
            duk_is_undefined(ctx, 5)
                ? in
                : interpolationName(static_cast<int>(numberArg(ctx, 5, what.c_str(), 3)));
        if (!in || !out)
            fail(ctx, DUK_ERR_RANGE_ERROR,
                 parameterError(what.c_str(), 2, "A KeyframeInterpolationType is expected."));
        willChange(ref, "setInterpolationTypeAtKey");
        s.keys[key].in = in;
        s.keys[key].out = out;
        return 0;
    }
    if (what == "setTemporalEaseAtKey") {
        size_t key = keyArg(ctx, 3, s, what.c_str());
        // The prelude's flatEases has flattened the arrays but lets undefined through. For the in
        // eases that ends in easesArg's error; for the out eases it means the same as the in
        // eases.
        auto in = easesArg(ctx, 4, s, 2);
        auto out = duk_is_undefined(ctx, 5) ? in : easesArg(ctx, 5, s, 3);
        willChange(ref, "setTemporalEaseAtKey");
        s.keys[key].easeIn = in;
        s.keys[key].easeOut = out;
        return 0;
    }
    if (what == "setSpatialTangentsAtKey") {
        requireSpatial(ctx, s, what.c_str());
        size_t key = keyArg(ctx, 3, s, what.c_str());
        // A tangent has as many numbers as the stream has dimensions, so the check for values
        // serves here as well. Without an out tangent, the in tangent is stored on both sides as
        // it is, not mirrored.
        Vec3 in = valueArg(ctx, 4, s, what.c_str(), 2);
        Vec3 out = duk_is_undefined(ctx, 5) ? in : valueArg(ctx, 5, s, what.c_str(), 3);
        willChange(ref, "setSpatialTangentsAtKey");
        s.keys[key].spatialIn = in;
        s.keys[key].spatialOut = out;
        return 0;
    }
    if (what == "setSpatialAutoBezierAtKey" || what == "setSpatialContinuousAtKey") {
        // Both methods share this branch, as they differ mainly in the flag they write. what
        // chooses the flag and also names the method in errors and in the undo history.
        requireSpatial(ctx, s, what.c_str());
        size_t key = keyArg(ctx, 3, s, what.c_str());
        // A real boolean is required: 0, 1 or an omitted argument is refused and not converted.
        if (!duk_is_boolean(ctx, 4))
            fail(ctx, DUK_ERR_TYPE_ERROR,
                 parameterError(what.c_str(), 2, "Boolean value expected."));
        bool on = duk_get_boolean(ctx, 4);
        willChange(ref, what.c_str());
        // The reference stays valid, as no key is added or removed from here on. The tangents are
        // fetched below while the flag is still on, so the order of those two statements matters.
        Keyframe& k = s.keys[key];
        // Turning auto-Bezier off keeps the tangents it had, as a handle left where it was.
        if (what == "setSpatialAutoBezierAtKey" && k.spatialAutoBezier && !on)
            spatialTangents(s, key, &k.spatialIn, &k.spatialOut);
        (what == "setSpatialAutoBezierAtKey" ? k.spatialAutoBezier : k.spatialContinuous) = on;
        return 0;
    }
    // A name that matches no branch changes nothing and gives undefined.
    return 0;
}

duk_ret_t undoBegin(duk_context* ctx) {
    // Other values are refused and not turned into text. The name is converted to UTF-8 before the
    // history gets it.
    if (!duk_is_string(ctx, 0))
        fail(ctx, DUK_ERR_TYPE_ERROR, parameterError("beginUndoGroup", 1, "A string is expected."));
    host().project.undoHistory().beginGroup(engineToUtf8(duk_get_string(ctx, 0)));
    return 0;
}

// The scripting guide (general/application, app.endUndoGroup()): "Calling this method
// without having set a beginUndoGroup() method yields an error."
duk_ret_t undoEnd(duk_context* ctx) {
    UndoHistory& history = host().project.undoHistory();
    // Tested ahead of endGroup, so the history is not asked to end a group that was never begun.
    // The history itself knows whether one is open; nothing is counted here.
    if (!history.inGroup())
        fail(ctx, DUK_ERR_ERROR, "endUndoGroup() was called without beginUndoGroup()");
    history.endGroup();
    return 0;
}

// A Property made here holds only a layer id and a stream number and passes both to propGet and
// propSet. In the spec rows the fourth entry is the stream number, the fifth the slot on a camera
// and the sixth the slot on other layers, where 0 leaves the property out. Groups are built anew
// at each access, so two reads of layer.transform are not the same object. The interpolation
// numbers repeat kLinear, kBezier and kHold and must change with them.
constexpr char kPrelude[] = R"JS(
(function (h, global) {
  'use strict';
  var create = Object.create, define = Object.defineProperty;
  function hostClass(name, base) {
    var C = function () { throw new Error(name + ' objects are made by the host'); };
    if (base) C.prototype = create(base.prototype);
    define(C.prototype, 'constructor', { value: C });
    global[name] = C;
    return C;
  }
  function method(C, name, fn) { define(C.prototype, name, { value: fn }); }
  function constant(o, name, value) { define(o, name, { value: value, enumerable: true }); }

  global.KeyframeInterpolationType = { LINEAR: 6612, BEZIER: 6613, HOLD: 6614 };
  var PropertyBase = hostClass('PropertyBase');
  var Property = hostClass('Property', PropertyBase);
  var PropertyGroup = hostClass('PropertyGroup', PropertyBase);

  // Display name, match name, attribute name, stream number, and the property's index in its
  // group on a camera and on other layers. The indices follow the order the scripting guide
  // lists a group's properties in (the CameraLayer page; the match-name pages for AV layers
  // and for Camera Options); the slots between them hold properties hostsim does not model
  // (Scale, Opacity, the separated X, Y and Z Position).
  var transformSpecs = [
    ['Point of Interest', 'ADBE Anchor Point', 'pointOfInterest', 0, 1, 0],
    ['Position', 'ADBE Position', 'position', 1, 2, 2],
    ['Orientation', 'ADBE Orientation', 'orientation', 10, 4, 7],
    ['X Rotation', 'ADBE Rotate X', 'xRotation', 8, 5, 8],
    ['Y Rotation', 'ADBE Rotate Y', 'yRotation', 9, 6, 9],
    ['Z Rotation', 'ADBE Rotate Z', 'zRotation', 3, 7, 10]
  ];
  var cameraSpecs = [
    ['Zoom', 'ADBE Camera Zoom', 'zoom', 11, 1, 0],
    ['Depth of Field', 'ADBE Camera Depth of Field', 'depthOfField', 12, 2, 0],
    ['Focus Distance', 'ADBE Camera Focus Distance', 'focusDistance', 13, 3, 0],
    ['Aperture', 'ADBE Camera Aperture', 'aperture', 14, 4, 0],
    ['Blur Level', 'ADBE Camera Blur Level', 'blurLevel', 15, 5, 0]
  ];
  // How many properties each group has in the host, by the same pages.
  var groupSizes = { transform: [8, 11], cameraOptions: [5, 0] };

  function property(layerId, spec) {
    var p = create(Property.prototype);
    define(p, '__layer', { value: layerId });
    define(p, '__stream', { value: spec[3] });
    constant(p, 'name', spec[0]);
    constant(p, 'matchName', spec[1]);
    return p;
  }
  function get(what) {
    return function (a) { return h.propGet(this.__layer, this.__stream, what, a); };
  }
  function getter(what) {
    define(Property.prototype, what, {
      enumerable: true,
      get: function () { return h.propGet(this.__layer, this.__stream, what); },
      set: function () { throw new Error('Unable to set "' + what + '": it is read-only'); }
    });
  }
  getter('numKeys'); getter('expressionError');

  // Expressions (the scripting guide's Property.expression and valueAtTime): JavaScript run
  // with `value` (the value beneath the expression), `time` and wiggle(frequency, amplitude),
  // which moves round the value as the host's does, from a fixed noise of our own (the
  // host's is not documented). An expression that fails when run is turned off with its
  // error, as the host does.
  function noise(x, seed) {
    return 0.55 * Math.sin(6.2832 * (0.5 * x + 0.13 * seed)) +
           0.3 * Math.sin(6.2832 * (1.37 * x + 0.29 * seed)) +
           0.15 * Math.sin(6.2832 * (2.71 * x + 0.47 * seed));
  }
  function runExpression(text, value, time) {
    var wiggle = function (frequency, amplitude) {
      if (typeof value === 'number') return value + amplitude * noise(time * frequency, 1);
      var moved = [];
      for (var i = 0; i < value.length; i++)
        moved.push(value[i] + amplitude * noise(time * frequency, i + 1));
      return moved;
    };
    // A direct eval sees the three names; its last statement's value is the result.
    var evaluate = function (value, time, wiggle, expressionText) { return eval(expressionText); };
    var result = evaluate(value, time, wiggle, text);
    var fits = typeof value === 'number' ? typeof result === 'number' && isFinite(result)
      : result instanceof Array && result.length === value.length;
    if (fits && typeof value !== 'number')
      for (var j = 0; j < result.length; j++) fits = fits && typeof result[j] === 'number' && isFinite(result[j]);
    if (!fits) throw new Error('Expression result must be of dimension ' +
                               (typeof value === 'number' ? 1 : value.length) + ', not the value it gave');
    return result;
  }
  function errorText(e) {
    return (e && e.name && e.name !== 'Error' ? e.name + ': ' : '') + String(e && e.message || e);
  }
  // The value at `t` with the expression applied, when one is on.
  function withExpression(p, t, beneath) {
    if (!h.propGet(p.__layer, p.__stream, 'expressionEnabled')) return beneath;
    var text = h.propGet(p.__layer, p.__stream, 'expression');
    try {
      return runExpression(text, beneath, t);
    } catch (e) {
      h.propSet(p.__layer, p.__stream, 'expressionState', text, false, errorText(e));
      return beneath;
    }
  }
  define(Property.prototype, 'value', {
    enumerable: true,
    get: function () {
      var t = h.propGet(this.__layer, this.__stream, 'compTime');
      return withExpression(this, t, h.propGet(this.__layer, this.__stream, 'value'));
    },
    set: function () { throw new Error('Unable to set "value": it is read-only'); }
  });
  define(Property.prototype, 'isTimeVarying', {
    enumerable: true,
    get: function () {
      return h.propGet(this.__layer, this.__stream, 'isTimeVarying') ||
             h.propGet(this.__layer, this.__stream, 'expressionEnabled');
    },
    set: function () { throw new Error('Unable to set "isTimeVarying": it is read-only'); }
  });
  define(Property.prototype, 'canSetExpression', { enumerable: true, get: function () { return true; } });
  define(Property.prototype, 'expression', {
    enumerable: true,
    get: function () { return h.propGet(this.__layer, this.__stream, 'expression'); },
    set: function (text) {
      if (typeof text !== 'string') throw new Error('Unable to set "expression": a string is expected');
      if (text === '') {
        h.propSet(this.__layer, this.__stream, 'expressionState', '', false, '');
        return;
      }
      // Set, the string is evaluated: a bad one is kept, off, with its error, and the
      // setting fails.
      try {
        var t = h.propGet(this.__layer, this.__stream, 'compTime');
        runExpression(text, h.propGet(this.__layer, this.__stream, 'value'), t);
      } catch (e) {
        h.propSet(this.__layer, this.__stream, 'expressionState', text, false, errorText(e));
        throw new Error('Unable to set "expression": ' + errorText(e));
      }
      h.propSet(this.__layer, this.__stream, 'expressionState', text, true, '');
    }
  });
  define(Property.prototype, 'expressionEnabled', {
    enumerable: true,
    get: function () { return h.propGet(this.__layer, this.__stream, 'expressionEnabled'); },
    set: function (on) {
      var text = h.propGet(this.__layer, this.__stream, 'expression');
      var error = h.propGet(this.__layer, this.__stream, 'expressionError');
      if (on && (text === '' || error !== ''))
        throw new Error('Unable to set "expressionEnabled": the property has no valid expression');
      h.propSet(this.__layer, this.__stream, 'expressionState', text, !!on, error);
    }
  });
  method(Property, 'valueAtTime', function (t, preExpression) {
    if (typeof preExpression !== 'boolean')
      throw new Error('Unable to call "valueAtTime" because of parameter 2. Boolean value expected.');
    var beneath = h.propGet(this.__layer, this.__stream, 'valueAtTime', t);
    return preExpression ? beneath : withExpression(this, t, beneath);
  });
  method(Property, 'keyTime', get('keyTime'));
  method(Property, 'keyValue', get('keyValue'));
  method(Property, 'nearestKeyIndex', get('nearestKeyIndex'));
  method(Property, 'keyInInterpolationType', get('keyInInterpolationType'));
  method(Property, 'keyOutInterpolationType', get('keyOutInterpolationType'));
  method(Property, 'setValue', function (v) { h.propSet(this.__layer, this.__stream, 'setValue', v); });
  method(Property, 'setValueAtTime', function (t, v) {
    h.propSet(this.__layer, this.__stream, 'setValueAtTime', t, v);
  });
  method(Property, 'setValuesAtTimes', function (times, values) {
    if (!(times instanceof Array) || !(values instanceof Array) || times.length !== values.length)
      throw new Error('Unable to call "setValuesAtTimes" because of parameter 2. ' +
                      'Arrays of the same length are expected.');
    for (var i = 0; i < times.length; i++)
      h.propSet(this.__layer, this.__stream, 'setValueAtTime', times[i], values[i]);
  });
  method(Property, 'addKey', function (t) {
    return h.propSet(this.__layer, this.__stream, 'addKey', t);
  });
  method(Property, 'removeKey', function (i) { h.propSet(this.__layer, this.__stream, 'removeKey', i); });
  method(Property, 'setInterpolationTypeAtKey', function (i, inType, outType) {
    h.propSet(this.__layer, this.__stream, 'setInterpolationTypeAtKey', i, inType, outType);
  });

  // Temporal ease and spatial tangents (the scripting guide's Property page and its
  // KeyframeEase object).
  var KeyframeEase = function (speed, influence) {
    if (!(this instanceof KeyframeEase)) throw new Error('KeyframeEase must be called with new');
    if (typeof speed !== 'number' || typeof influence !== 'number')
      throw new Error('Unable to call "KeyframeEase": a speed and an influence are expected.');
    if (!(influence >= 0.1 && influence <= 100))
      throw new Error('Unable to call "KeyframeEase" because of parameter 2. ' +
                      'An influence from 0.1 to 100 is expected.');
    this.speed = speed;
    this.influence = influence;
  };
  global.KeyframeEase = KeyframeEase;
  function easesOf(flat) {
    var eases = [];
    for (var i = 0; i < flat.length; i += 2) eases.push(new KeyframeEase(flat[i], flat[i + 1]));
    return eases;
  }
  function flatEases(eases, parameter) {
    if (eases === undefined) return undefined;
    var flat = [];
    if (!(eases instanceof Array))
      throw new Error('Unable to call "setTemporalEaseAtKey" because of parameter ' + parameter +
                      '. An Array of KeyframeEase objects is expected.');
    for (var i = 0; i < eases.length; i++) {
      if (!(eases[i] instanceof KeyframeEase))
        throw new Error('Unable to call "setTemporalEaseAtKey" because of parameter ' + parameter +
                        '. An Array of KeyframeEase objects is expected.');
      flat.push(eases[i].speed, eases[i].influence);
    }
    return flat;
  }
  method(Property, 'keyInTemporalEase', function (i) {
    return easesOf(h.propGet(this.__layer, this.__stream, 'keyInTemporalEase', i));
  });
  method(Property, 'keyOutTemporalEase', function (i) {
    return easesOf(h.propGet(this.__layer, this.__stream, 'keyOutTemporalEase', i));
  });
  method(Property, 'setTemporalEaseAtKey', function (i, inEase, outEase) {
    h.propSet(this.__layer, this.__stream, 'setTemporalEaseAtKey', i, flatEases(inEase, 2),
              flatEases(outEase, 3));
  });
  method(Property, 'keyInSpatialTangent', get('keyInSpatialTangent'));
  method(Property, 'keyOutSpatialTangent', get('keyOutSpatialTangent'));
  method(Property, 'keySpatialAutoBezier', get('keySpatialAutoBezier'));
  method(Property, 'keySpatialContinuous', get('keySpatialContinuous'));
  method(Property, 'setSpatialTangentsAtKey', function (i, inTangent, outTangent) {
    h.propSet(this.__layer, this.__stream, 'setSpatialTangentsAtKey', i, inTangent, outTangent);
  });
  method(Property, 'setSpatialAutoBezierAtKey', function (i, on) {
    h.propSet(this.__layer, this.__stream, 'setSpatialAutoBezierAtKey', i, on);
  });
  method(Property, 'setSpatialContinuousAtKey', function (i, on) {
    h.propSet(this.__layer, this.__stream, 'setSpatialContinuousAtKey', i, on);
  });
  define(Property.prototype, 'isSpatial', {
    enumerable: true,
    get: function () { return h.propGet(this.__layer, this.__stream, 'isSpatial'); }
  });

  // A group whose properties exist on this layer (a camera's point of interest and options
  // only on cameras).
  function group(layerId, name, matchName, specs, isCamera, size) {
    var g = create(PropertyGroup.prototype), members = [], slots = [];
    constant(g, 'name', name);
    constant(g, 'matchName', matchName);
    for (var i = 0; i < specs.length; i++) {
      var slot = specs[i][isCamera ? 4 : 5];
      if (slot === 0) continue;
      var p = property(layerId, specs[i]);
      members.push(p);
      slots.push(slot);
      constant(g, specs[i][2], p);
    }
    constant(g, 'numProperties', size);
    define(g, 'property', { value: function (key) {
      for (var j = 0; j < members.length; j++)
        if (key === slots[j] || key === members[j].name || key === members[j].matchName)
          return members[j];
      // A property the host has there that hostsim does not model: said plainly, never
      // passed off as another.
      if (typeof key === 'number' && key >= 1 && key <= size && key === Math.floor(key))
        throw new Error('hostsim does not model property ' + key + ' of ' + name);
      return null;
    } });
    return g;
  }
  function transform(layer) {
    var isCamera = layer instanceof CameraLayer;
    return group(layer.__id, 'Transform', 'ADBE Transform Group', transformSpecs, isCamera,
                 groupSizes.transform[isCamera ? 0 : 1]);
  }
  function cameraOptions(layer) {
    return layer instanceof CameraLayer
        ? group(layer.__id, 'Camera Options', 'ADBE Camera Options Group', cameraSpecs, true,
                groupSizes.cameraOptions[0])
        : null;
  }
  define(Layer.prototype, 'transform', { enumerable: true, get: function () { return transform(this); } });
  define(Layer.prototype, 'cameraOption', {
    enumerable: true, get: function () { return cameraOptions(this); } });
  method(Layer, 'property', function (key) {
    if (key === 'Transform' || key === 'ADBE Transform Group') return transform(this);
    if (key === 'Camera Options' || key === 'ADBE Camera Options Group') return cameraOptions(this);
    if (typeof key === 'number')
      throw new Error('hostsim does not model a layer\'s property groups by index');
    // The host also finds a Transform or Camera Options property by its own name at the
    // layer (layer.property("Position"), a camera's layer.property("Zoom")).
    var found = transform(this).property(key), options = cameraOptions(this);
    return found || typeof key !== 'string' || !options ? found : options.property(key);
  });

  method(Application, 'beginUndoGroup', function (name) { h.undoBegin(name); });
  method(Application, 'endUndoGroup', function () { h.undoEnd(); });
})
)JS";

}  // namespace

// Must run after installObjectModel on the same context, because the prelude adds to
// Layer.prototype and Application, which that function defines. It must also run before
// restrictToHostLanguage, as Object.create and Object.defineProperty are taken while the prelude
// is called. Errors are not caught here.
void installPropertyModel(duk_context* ctx) {
    duk_push_string(ctx, kPrelude);
    duk_push_string(ctx, "property model");
    // Takes the source and its name off the stack and leaves the compiled program. Calling that
    // only yields the prelude's function; its body runs in the second call below.
    duk_compile(ctx, DUK_COMPILE_EVAL);
    duk_call(ctx, 0);
    // The object the prelude knows as h. Its closures keep it alive after this function returns,
    // while scripts have no global name for it.
    duk_push_object(ctx);
    // Layer, stream, what and one argument. Duktape fills in undefined for those not given, so
    // propGet can look at index 3 in any call.
    duk_push_c_function(ctx, propGet, 4);
    duk_put_prop_string(ctx, -2, "propGet");
    // Three leading arguments and up to three of the method's own. expressionState uses them all,
    // and the setters that test index 5 for undefined rely on this count too.
    duk_push_c_function(ctx, propSet, 6);
    duk_put_prop_string(ctx, -2, "propSet");
    duk_push_c_function(ctx, undoBegin, 1);
    duk_put_prop_string(ctx, -2, "undoBegin");
    duk_push_c_function(ctx, undoEnd, 0);
    duk_put_prop_string(ctx, -2, "undoEnd");
    // h is already on the stack as the first argument, so this becomes the second, global.
    duk_push_global_object(ctx);
    duk_call(ctx, 2);
    // The prelude returns nothing. Its undefined is dropped, so the stack ends as it began.
    duk_pop(ctx);
}

}  // namespace hostsim
