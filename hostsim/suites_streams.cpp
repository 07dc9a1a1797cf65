// Stream and Keyframe suites: a layer's streams hold a static value or keyframes, never
// both in effect: a static value cannot be set on a stream that has keyframes.
#include <algorithm>
#include <cmath>

#include "hostsim/host.h"
#include "hostsim/suites.h"

namespace hostsim {

namespace {

// Lets a plug-in read and edit a layer's values and keyframes through stream handles. An edit
// resolves the handle, checks its arguments, records the old state through changed() and only then
// writes, so a rejected call leaves neither a change nor an undo entry. Keys are kept in time
// order and addressed by index, which means that inserting or deleting one shifts those after it.
// Values travel as Vec3 inside and AegpStreamVal outside: three-dimensional streams use threeD,
// others use oneD with the remaining components zero.
Vec3 fromValue(const Stream& stream, const AegpStreamVal& val) {
    if (stream.dimensions == 3) return {val.threeD.x, val.threeD.y, val.threeD.z};
    return {val.oneD, 0, 0};
}

// The output is cleared first so that no old contents remain in the parts not written. A
// one-dimensional {45, 0, 0} comes out as oneD = 45.
void toValue(const Stream& stream, const Vec3& v, AegpStreamVal* val) {
    *val = AegpStreamVal{};
    if (stream.dimensions == 3)
        val->threeD = {v[0], v[1], v[2]};
    else
        val->oneD = v[0];
}

// Guards the setters: a NaN or an infinity must be turned away before it reaches a stream or the
// undo history.
bool finite(const Vec3& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

AegpErr GetNewLayerStream(AegpPluginId, AegpLayerH handle, AegpLayerStream which,
                          AegpStreamH* stream) {
    HOSTSIM_FAULT("AEGP_GetNewLayerStream");
    Layer* layer = host().layer(handle);
    if (!layer || !stream) return kErrParameter;
    // Layers do not all carry the same streams; asking for one this layer lacks is a parameter
    // error and creates no handle.
    if (!layer->streams.count(static_cast<StreamId>(which))) return kErrParameter;
    *stream = reinterpret_cast<AegpStreamH>(host().newCell(HandleKind::Stream, layer->id, which));
    return 0;
}

// Frees the handle only. The layer keeps its stream with all values and keys.
AegpErr DisposeStream(AegpStreamH handle) {
    HOSTSIM_FAULT("AEGP_DisposeStream");
    HandleCell* cell = host().cell(handle, HandleKind::Stream);
    if (!cell) return kErrParameter;
    host().freeCell(cell);
    return 0;
}

// Evaluates the stream at the given time, in seconds after conversion; the time mode is ignored.
// The value carries the caller's own stream handle, not a new one to dispose of.
AegpErr GetNewStreamValue(AegpPluginId, AegpStreamH handle, AegpTimeMode, const AegpTime* time,
                          AegpBool, AegpStreamValue* value) {
    HOSTSIM_FAULT("AEGP_GetNewStreamValue");
    Stream* stream = host().stream(handle);
    if (!stream || !time || !value || time->scale == 0) return kErrParameter;
    value->stream = handle;
    toValue(*stream, stream->valueAt(fromHostTime(*time)), &value->val);
    return 0;
}

AegpErr DisposeStreamValue(AegpStreamValue* value) {
    HOSTSIM_FAULT("AEGP_DisposeStreamValue");
    return value ? 0 : kErrParameter;  // numeric values own nothing
}

// Each change through the suites is an undo entry of its own, which keeps just what the
// call did (none of ours opens a group).
void changed(const HandleCell* cell, const Stream& stream, StreamEdit::Kind kind,
             const Keyframe& key, const Vec3& value, const char* action) {
    // Must be called before the stream is altered. Outside a group the history stores this edit
    // alone, but inside an open group it copies the whole stream as it stands, and only for the
    // group's first change to it.
    StreamEdit edit;
    edit.kind = kind;
    edit.layerId = cell->id;
    edit.stream = static_cast<StreamId>(cell->stream);
    edit.key = key;
    edit.value = value;
    host().project.undoHistory().changed(edit, stream, action);
}

AegpErr SetStreamValue(AegpPluginId, AegpStreamH handle, AegpStreamValue* value) {
    HOSTSIM_FAULT("AEGP_SetStreamValue");
    HandleCell* cell = nullptr;
    Stream* stream = host().stream(handle, &cell);
    if (!stream || !value) return kErrParameter;
    // Refused, not a parameter error: the call is well formed, but the stream is animated. It
    // works again once the last key has been deleted.
    if (!stream->keys.empty()) return kErrRefused;
    Vec3 v = fromValue(*stream, value->val);
    if (!finite(v)) return kErrParameter;
    // Passes the old value for undo, so it has to come before the assignment.
    changed(cell, *stream, StreamEdit::Kind::StaticValue, {}, stream->value, "AEGP_SetStreamValue");
    stream->value = v;
    return 0;
}

// A count of 0 means the stream is static; otherwise valid key indices run from 0 to count - 1.
AegpErr GetStreamNumKFs(AegpStreamH handle, int32_t* count) {
    HOSTSIM_FAULT("AEGP_GetStreamNumKFs");
    Stream* stream = host().stream(handle);
    if (!stream || !count) return kErrParameter;
    *count = static_cast<int32_t>(stream->keys.size());
    return 0;
}

// Accepts a null stream so callers can pass on a failed lookup and test one result. The pointer
// refers to an element of the key list and must not be kept across an insertion or deletion.
Keyframe* key(Stream* stream, AegpKeyIndex index) {
    if (!stream || index < 0 || index >= static_cast<AegpKeyIndex>(stream->keys.size()))
        return nullptr;
    return &stream->keys[static_cast<size_t>(index)];
}

// Keyframe times are reported in the frame rate of the layer's composition.
double fpsOfStream(const HandleCell* cell) {
    // layerById reports the owning composition through comp; if there is none, 30 fps is used.
    Composition* comp = nullptr;
    host().project.layerById(cell->id, &comp);
    return comp ? comp->fps : 30;
}

AegpErr GetKeyframeTime(AegpStreamH handle, AegpKeyIndex index, AegpTimeMode, AegpTime* time) {
    HOSTSIM_FAULT("AEGP_GetKeyframeTime");
    HandleCell* cell = nullptr;
    // Resolving the handle also fills in cell, which is read only after k has proved non-null.
    Keyframe* k = key(host().stream(handle, &cell), index);
    if (!k || !time) return kErrParameter;
    *time = toHostTime(k->time, fpsOfStream(cell));
    return 0;
}

AegpErr InsertKeyframe(AegpStreamH handle, AegpTimeMode, const AegpTime* time,
                       AegpKeyIndex* index) {
    HOSTSIM_FAULT("AEGP_InsertKeyframe");
    HandleCell* cell = nullptr;
    Stream* stream = host().stream(handle, &cell);
    if (!stream || !time || !index || time->scale == 0) return kErrParameter;
    // The host keeps the time in its composition's units; a key there already is unchanged.
    double fps = fpsOfStream(cell);
    // Rounded before the search so that nearly equal times meet on one key. At 24 fps the scale is
    // 2400: 1/3 s becomes 800 units, and 0.33335 s, at 800.04, lands on that same key.
    double t = onTimeScale(fromHostTime(*time), fps);
    auto& keys = stream->keys;
    // Finding a key at this time is a success that returns its index, with no undo entry since
    // nothing changes.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (sameHostTime(keys[i].time, t, fps)) {
            *index = static_cast<AegpKeyIndex>(i);
            return 0;
        }
    }
    Keyframe k = stream->newKey(t);
    // Finds the first key later than t, which keeps the list sorted: with keys at 0, 1 and 2 s, a
    // key at 1.5 s gets index 2. The index is taken before the insertion, which may invalidate the
    // iterator.
    auto at = std::upper_bound(keys.begin(), keys.end(), t, [](double when, const Keyframe& other) {
        return when < other.time;
    });
    *index = static_cast<AegpKeyIndex>(at - keys.begin());
    changed(cell, *stream, StreamEdit::Kind::KeyInserted, k, {}, "AEGP_InsertKeyframe");
    keys.insert(at, k);
    return 0;
}

// Keys after the deleted one move down by one, so a caller removing several by index should go
// from the highest to the lowest.
AegpErr DeleteKeyframe(AegpStreamH handle, AegpKeyIndex index) {
    HOSTSIM_FAULT("AEGP_DeleteKeyframe");
    HandleCell* cell = nullptr;
    Stream* stream = host().stream(handle, &cell);
    if (!key(stream, index)) return kErrParameter;
    // The key is copied into the undo edit while it still exists.
    changed(cell, *stream, StreamEdit::Kind::KeyRemoved, stream->keys[static_cast<size_t>(index)], {},
            "AEGP_DeleteKeyframe");
    stream->keys.erase(stream->keys.begin() + index);
    return 0;
}

// Reads the value stored on the key itself, without interpolating. A non-null k also proves that
// stream is non-null.
AegpErr GetNewKeyframeValue(AegpPluginId, AegpStreamH handle, AegpKeyIndex index,
                            AegpStreamValue* value) {
    HOSTSIM_FAULT("AEGP_GetNewKeyframeValue");
    Stream* stream = host().stream(handle);
    Keyframe* k = key(stream, index);
    if (!k || !value) return kErrParameter;
    value->stream = handle;
    toValue(*stream, k->value, &value->val);
    return 0;
}

AegpErr SetKeyframeValue(AegpStreamH handle, AegpKeyIndex index, const AegpStreamValue* value) {
    HOSTSIM_FAULT("AEGP_SetKeyframeValue");
    HandleCell* cell = nullptr;
    Stream* stream = host().stream(handle, &cell);
    Keyframe* k = key(stream, index);
    if (!k || !value) return kErrParameter;
    Vec3 v = fromValue(*stream, value->val);
    if (!finite(v)) return kErrParameter;
    // Hands over the whole key as it was, so undo can restore it; its time and interpolation are
    // not altered here.
    changed(cell, *stream, StreamEdit::Kind::KeyEdited, *k, {}, "AEGP_SetKeyframeValue");
    k->value = v;
    return 0;
}

// Null marks an unsupported number. SetKeyframeInterpolation looks up both sides before it changes
// anything, so one bad side leaves the key untouched.
const char* interpolationName(AegpInterpolation type) {
    switch (type) {
        case 1:
            return "linear";
        case 2:
            return "bezier";
        case 3:
            return "hold";
        default:
            return nullptr;
    }
}

AegpErr SetKeyframeInterpolation(AegpStreamH handle, AegpKeyIndex index, AegpInterpolation in,
                                 AegpInterpolation out) {
    HOSTSIM_FAULT("AEGP_SetKeyframeInterpolation");
    HandleCell* cell = nullptr;
    Stream* stream = host().stream(handle, &cell);
    Keyframe* k = key(stream, index);
    const char* inName = interpolationName(in);
    const char* outName = interpolationName(out);
    if (!k || !inName || !outName) return kErrParameter;
    // One entry covers both sides, so a single undo step reverts them together.
    changed(cell, *stream, StreamEdit::Kind::KeyEdited, *k, {}, "AEGP_SetKeyframeInterpolation");
    k->in = inName;
    k->out = outName;
    return 0;
}

}  // namespace

const AegpStreamSuite* streamSuite() {
    // A stream obtained through AEGP_GetNewLayerStream is to be released with AEGP_DisposeStream
    // from this same table.
    static const AegpStreamSuite suite = [] {
        AegpStreamSuite s{};
        s.AEGP_GetNewLayerStream = GetNewLayerStream;
        s.AEGP_DisposeStream = DisposeStream;
        s.AEGP_GetNewStreamValue = GetNewStreamValue;
        s.AEGP_DisposeStreamValue = DisposeStreamValue;
        s.AEGP_SetStreamValue = SetStreamValue;
        return s;
    }();
    return &suite;
}

const AegpKeyframeSuite* keyframeSuite() {
    // These functions take stream handles too, so a plug-in needs the stream suite first to obtain
    // one.
    static const AegpKeyframeSuite suite = [] {
        AegpKeyframeSuite s{};
        s.AEGP_GetStreamNumKFs = GetStreamNumKFs;
        s.AEGP_GetKeyframeTime = GetKeyframeTime;
        s.AEGP_InsertKeyframe = InsertKeyframe;
        s.AEGP_DeleteKeyframe = DeleteKeyframe;
        s.AEGP_GetNewKeyframeValue = GetNewKeyframeValue;
        s.AEGP_SetKeyframeValue = SetKeyframeValue;
        s.AEGP_SetKeyframeInterpolation = SetKeyframeInterpolation;
        return s;
    }();
    return &suite;
}

}  // namespace hostsim
