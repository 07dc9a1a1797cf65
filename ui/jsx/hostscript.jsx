// The camera tools' functions in the host (ExtendScript, ECMAScript 3: no JSON object, no
// ES5 array methods). The build puts the shared camera math (../js/camera_math.js) in front
// of this file. The bridge runs the result before the page's first script and wraps every
// script the page sends, so an exception comes back through lmvStr.
//
// Every function answers JSON text: {"ok":true,...} or {"ok":false,"error":"..."}. Names,
// numbers and options arrive as arguments and are only ever compared or written as data.
// Each change to the project is one undo group, named after its tool.

var LMV_MATH = LmvCameraMath;

// A JSON string literal for any value's text.
function lmvStr(value) {
    var text = String(value), out = '"', i, c, code, hex;
    for (i = 0; i < text.length; i++) {
        c = text.charAt(i);
        code = text.charCodeAt(i);
        if (c === '"' || c === '\\') {
            out += '\\' + c;
        } else if (code < 0x20 || code === 0x2028 || code === 0x2029) {
            hex = code.toString(16);
            while (hex.length < 4) hex = '0' + hex;
            out += '\\u' + hex;
        } else {
            out += c;
        }
    }
    return out + '"';
}

function lmvError(message) {
    return '{"ok":false,"error":' + lmvStr(message) + '}';
}

// Numbers as JSON: finite only (the host's values always are).
function lmvNum(x) {
    return isFinite(x) ? String(Math.round(x * 1e6) / 1e6) : '0';
}

function lmvList(values) {
    var parts = [], i;
    for (i = 0; i < values.length; i++)
        parts.push(typeof values[i] === 'number' ? lmvNum(values[i]) : lmvList(values[i]));
    return '[' + parts.join(',') + ']';
}

function lmvIsNumber(x, low, high) {
    return typeof x === 'number' && isFinite(x) && x >= low && x <= high;
}

function lmvActiveComp() {
    var comp = app.project.activeItem;
    return comp && comp instanceof CompItem ? comp : null;
}

// The active composition's camera layer with this name, or null.
function lmvCamAt(name) {
    var comp = lmvActiveComp(), i, layer;
    if (!comp) return null;
    for (i = 1; i <= comp.numLayers; i++) {
        layer = comp.layer(i);
        if (layer instanceof CameraLayer && layer.name === name) return layer;
    }
    return null;
}

// The composition and camera a tool works on, or the error the page shows. The page names
// a camera by [layer index, name]; both must still hold, so two cameras of one name stay
// apart and a camera moved or deleted since the page read it is not mistaken for another.
// A name alone finds the first camera of that name.
function lmvTarget(ref) {
    var comp = lmvActiveComp(), layer, index, name;
    if (!comp) return { error: 'Open a composition first.' };
    if (typeof ref === 'string') {
        layer = lmvCamAt(ref);
        if (!layer) return { error: 'No camera named ' + lmvStr(ref) + ' in ' + comp.name + '.' };
        return lmvWorkable(comp, layer);
    }
    if (!(ref instanceof Array) || ref.length !== 2 || typeof ref[1] !== 'string' ||
        !lmvIsNumber(ref[0], 1, 1e9) || ref[0] !== Math.floor(ref[0]))
        return { error: 'Choose a camera.' };
    index = ref[0];
    name = ref[1];
    layer = index <= comp.numLayers ? comp.layer(index) : null;
    if (!layer || !(layer instanceof CameraLayer) || layer.name !== name)
        return { error: 'The camera ' + lmvStr(name) + ' moved or was deleted since the page ' +
                        'read it: choose it again.' };
    return lmvWorkable(comp, layer);
}

// A parented camera's values are in its parent's space, which the tools do not follow, and
// one that orients along its path turns wherever its path goes: each is refused rather than
// moved where the user did not ask. A camera that orients toward its point of interest is
// worked on in its real frame: "poi" is that property (null for any other camera).
function lmvWorkable(comp, layer) {
    if (layer.parent)
        return { error: 'The camera ' + lmvStr(layer.name) + ' has a parent: the camera tools work ' +
                        'on cameras without one. Set its Parent to None first.' };
    if (layer.autoOrient === AutoOrientType.ALONG_PATH)
        return { error: 'The camera ' + lmvStr(layer.name) + ' orients along its path: the camera ' +
                        'tools work on cameras that orient toward their point of interest or not ' +
                        'at all. Set its Auto-Orientation to Off first.' };
    var looks = layer.autoOrient === AutoOrientType.CAMERA_OR_POINT_OF_INTEREST;
    return { comp: comp, camera: layer, poi: looks ? layer.transform.pointOfInterest : null };
}

// The point of interest a camera looks at when it is keyed (else null): the path shows it and
// the stabilizer smooths it. A still one moves with nothing, so it is left alone.
function lmvAnimatedPoint(target) {
    return target.poi && target.poi.numKeys > 0 ? target.poi : null;
}

// The frames of [start, end] as times.
function lmvFrameTimes(comp, start, end) {
    var fd = comp.frameDuration, n = Math.floor((end - start) / fd + 1e-6), times = [], i;
    for (i = 0; i <= n; i++) times.push(start + i * fd);
    if (end - times[times.length - 1] > 1e-6) times.push(end);
    return times;
}

// How many keys a property has between two times, both included.
function lmvKeysBetween(property, start, end) {
    return lmvKeysBefore(property, end + 1e-6, true) - lmvKeysBefore(property, start - 1e-6, false);
}

// How many keys lie before "time" (or at it too, with "atToo"). Keys are in time order, so a
// long take's keys are searched, not read one by one.
function lmvKeysBefore(property, time, atToo) {
    var low = 0, high = property.numKeys, middle, t;
    while (low < high) {
        middle = Math.floor((low + high) / 2);
        t = property.keyTime(middle + 1);
        if (t < time || (atToo && t === time)) low = middle + 1;
        else high = middle;
    }
    return low;
}

// Takes out the keys of a property between two times (both ends included when "ends").
function lmvRemoveKeys(property, start, end, ends) {
    var i, t;
    for (i = property.numKeys; i >= 1; i--) {
        t = property.keyTime(i);
        if (ends ? t >= start - 1e-6 && t <= end + 1e-6 : t > start + 1e-6 && t < end - 1e-6)
            property.removeKey(i);
    }
}

// True when a property has a key after "time": a move there goes over the user's animation.
function lmvKeyedAfter(property, time) {
    for (var i = property.numKeys; i >= 1; i--) if (property.keyTime(i) > time + 1e-6) return true;
    return false;
}

// The index of the key at "time" (one the tool has just written there).
function lmvKeyIndexAt(property, time) {
    return lmvKeysBefore(property, time - 1e-6, false) + 1;
}

// The spatial tangents the animation around a range has at its ends: at a key already at
// "start", the one it comes in by, and at a key already at "end", the one it leaves by; none
// where the tool makes a key of its own. Read before the tool writes, so that adding keys
// does not bend the user's path on either side.
function lmvTangentsAround(property, start, end) {
    var around = { into: [0, 0, 0], outOf: [0, 0, 0] }, k;
    if (!property.isSpatial) return around;
    k = lmvKeyIndexAt(property, start);
    if (k <= property.numKeys && Math.abs(property.keyTime(k) - start) < 1e-6)
        around.into = property.keyInSpatialTangent(k);
    k = lmvKeyIndexAt(property, end);
    if (k <= property.numKeys && Math.abs(property.keyTime(k) - end) < 1e-6)
        around.outOf = property.keyOutSpatialTangent(k);
    return around;
}

// The interpolation of the "count" keys a tool has just written from key "first", set on
// purpose rather than left to the host's defaults (a new Position key is auto-Bezier, so a
// path bows past its keys): between them the value goes in a straight line (in space too, on
// a spatial property) at a steady speed, which is what the tool worked out. The first key's
// way in and the last one's way out belong to the animation around them: their temporal
// interpolation stays, and their tangents are "around"'s (lmvTangentsAround).
function lmvKeysLinear(property, first, count, around) {
    var L = KeyframeInterpolationType.LINEAR, last = first + count - 1, none = [0, 0, 0], k;
    for (k = first; k <= last; k++) {
        property.setInterpolationTypeAtKey(k, k === first ? property.keyInInterpolationType(k) : L,
                                           k === last ? property.keyOutInterpolationType(k) : L);
        if (!property.isSpatial) continue;
        property.setSpatialAutoBezierAtKey(k, false);
        property.setSpatialContinuousAtKey(k, false);
        property.setSpatialTangentsAtKey(k, k === first ? around.into : none,
                                         k === last ? around.outOf : none);
    }
}

// A straight move of a spatial property written as two keys from "first", eased: the first
// key leaves and the last arrives at the easing's slopes over the move's mean speed
// ("distance" over "duration"), with the influence that makes the host's curve the easing.
function lmvEaseTwoKeys(property, first, easing, distance, duration, around) {
    var M = LMV_MATH, B = KeyframeInterpolationType.BEZIER, slopes = M.easeSlopes[easing];
    var mean = distance / duration;
    lmvKeysLinear(property, first, 2, around);
    property.setInterpolationTypeAtKey(first, property.keyInInterpolationType(first), B);
    property.setInterpolationTypeAtKey(first + 1, B, property.keyOutInterpolationType(first + 1));
    property.setTemporalEaseAtKey(first, property.keyInTemporalEase(first),
                                  [new KeyframeEase(slopes[0] * mean, M.easeInfluence)]);
    property.setTemporalEaseAtKey(first + 1, [new KeyframeEase(slopes[1] * mean, M.easeInfluence)],
                                  property.keyOutTemporalEase(first + 1));
}

// A move over keyed animation is added to it: on every frame of the move the animation's own
// value plus the move's displacement ("offsets", one per time of "times", the frames of the
// move); every key after the move carries the displacement at its end, so the hand-held
// feel stays and nothing jumps. All values are read before anything is written. Answers how
// many keys after the move were moved.
function lmvAddToAnimation(property, times, offsets) {
    var end = times[times.length - 1], values = [], after = [], i, j, v, last;
    for (i = 0; i < times.length; i++) {
        v = property.valueAtTime(times[i], true);
        for (j = 0; j < v.length; j++) v[j] += offsets[i][j];
        values.push(v);
    }
    last = offsets[offsets.length - 1];
    for (i = 1; i <= property.numKeys; i++) {
        if (property.keyTime(i) <= end + 1e-6) continue;
        v = property.keyValue(i);
        for (j = 0; j < v.length; j++) v[j] += last[j];
        after.push({ time: property.keyTime(i), value: v });
    }
    lmvRemoveKeys(property, times[0], end, false);
    property.setValuesAtTimes(times, values);
    for (i = 0; i < after.length; i++) property.setValueAtTime(after[i].time, after[i].value);
    return after.length;
}

// The times of a camera's first and last position or orientation key, as "[first,last]", or
// "null" for a camera without keys: the span a tool works on unless told otherwise.
function lmvKeyedSpan(layer) {
    var props = [layer.transform.position, layer.transform.orientation], first = null, last = null, i, n;
    for (i = 0; i < props.length; i++) {
        n = props[i].numKeys;
        if (n < 1) continue;
        if (first === null || props[i].keyTime(1) < first) first = props[i].keyTime(1);
        if (last === null || props[i].keyTime(n) > last) last = props[i].keyTime(n);
    }
    return first === null ? 'null' : '[' + lmvNum(first) + ',' + lmvNum(last) + ']';
}

// The names of the properties the tools work on whose expression is on: the tools read the
// keys beneath it (valueAtTime with preExpression), so an expression is never baked into keys
// and applied again; the page says so.
function lmvExpressions(layer) {
    var props = [layer.transform.position, layer.transform.orientation], names = [], i;
    for (i = 0; i < props.length; i++) if (props[i].expressionEnabled) names.push(lmvStr(props[i].name));
    return '[' + names.join(',') + ']';
}

// One camera's entry in the summary.
function lmvCameraEntry(layer, index, phoneCameras) {
    var driven = false, j;
    if (phoneCameras instanceof Array)
        for (j = 0; j < phoneCameras.length; j++) if (phoneCameras[j] === layer.name) driven = true;
    return '{"name":' + lmvStr(layer.name) + ',"index":' + index + ',"phone":' + driven +
           ',"keys":{"position":' + layer.transform.position.numKeys + ',"orientation":' +
           layer.transform.orientation.numKeys + '},"span":' + lmvKeyedSpan(layer) +
           ',"expressions":' + lmvExpressions(layer) + '}';
}

// The active composition and its cameras; "phoneCameras" (an array of names) marks those a
// phone drives. "cameras" ([layer index, name] pairs, from the plug-in's index of them)
// names the layers to read, so a composition of many layers is not read layer by layer; a
// pair that no longer holds is left out until the index catches up. Without it, every
// layer is looked at.
function lmvSummary(phoneCameras, cameras) {
    var comp = lmvActiveComp(), cams = [], i, layer, index;
    if (!comp) return lmvError('Open a composition first.');
    if (cameras instanceof Array) {
        for (i = 0; i < cameras.length; i++) {
            if (!(cameras[i] instanceof Array) || !lmvIsNumber(cameras[i][0], 1, comp.numLayers))
                continue;
            index = cameras[i][0];
            layer = comp.layer(index);
            if (layer instanceof CameraLayer && layer.name === cameras[i][1])
                cams.push(lmvCameraEntry(layer, index, phoneCameras));
        }
    } else {
        for (i = 1; i <= comp.numLayers; i++) {
            layer = comp.layer(i);
            if (layer instanceof CameraLayer) cams.push(lmvCameraEntry(layer, i, phoneCameras));
        }
    }
    return '{"ok":true,"name":' + lmvStr(comp.name) + ',"fps":' + lmvNum(comp.frameRate) +
           ',"duration":' + lmvNum(comp.duration) + ',"time":' + lmvNum(comp.time) +
           ',"cameras":[' + cams.join(',') + ']}';
}

// A designed move from the current time: "amount" pixels (dolly, truck, pedestal, push-in)
// or degrees (orbit, crane, roll) over "duration" seconds with an easing; orbit and crane
// turn round a point "distance" pixels ahead; a push-in tilts by "tilt" degrees. Keys of
// the properties the move drives are replaced inside its range and kept outside it.
function lmvMove(name, move, amount, duration, easing, distance, tilt) {
    var target = lmvTarget(name), i, M = LMV_MATH;
    if (target.error) return lmvError(target.error);
    var comp = target.comp, cam = target.camera, named = M.moveNamed(move);
    if (!named) return lmvError('Unknown move ' + lmvStr(move) + '.');
    var easingKnown = false;
    for (i = 0; i < M.easings.length; i++) if (M.easings[i] === easing) easingKnown = true;
    if (!easingKnown) return lmvError('Unknown easing ' + lmvStr(easing) + '.');
    if (!lmvIsNumber(amount, -100000, 100000)) return lmvError('The amount must be a number up to 100000.');
    if (!lmvIsNumber(duration, comp.frameDuration, comp.duration))
        return lmvError('The duration must be between one frame and the composition\'s length.');
    if (distance === undefined) distance = 1000;
    if (tilt === undefined) tilt = 0;
    if (!lmvIsNumber(distance, 1, 1000000)) return lmvError('The distance must be a positive number.');
    if (!lmvIsNumber(tilt, -360, 360)) return lmvError('The tilt must be between -360 and 360 degrees.');
    var start = comp.time, end = start + duration;
    if (end > comp.duration + 1e-6) return lmvError('The move runs past the end of the composition.');

    var position = cam.transform.position, orientation = cam.transform.orientation, poi = target.poi;
    var p0 = position.valueAtTime(start, true), o0 = orientation.valueAtTime(start, true);
    var q0 = poi ? poi.valueAtTime(start, true) : null;
    var movesPosition = !!named.placed, turns = !!named.turns;
    // A camera that looks at its point of interest carries the point with it; its
    // Orientation turns only for what the look-at does not give.
    var movesPoint = !!poi, turnsOrientation = turns;
    // Over keyed animation the move is added on every frame; on a still camera it is its own.
    var added = (movesPosition && lmvKeyedAfter(position, start)) ||
                (turnsOrientation && lmvKeyedAfter(orientation, start)) ||
                (movesPoint && lmvKeyedAfter(poi, start));
    var times = added || M.sampledPerFrame(move, easing, amount, tilt)
                    ? lmvFrameTimes(comp, start, end) : [start, end];
    var positions = [], orientations = [], points = [], offsets = [[], [], []], shifted = 0, at;
    for (i = 0; i < times.length; i++) {
        at = M.moveAt(move, M.ease(easing, (times[i] - start) / duration), p0, o0, amount, distance,
                      tilt, q0);
        positions.push(at.position);
        orientations.push(at.orientation);
        offsets[0].push([at.position[0] - p0[0], at.position[1] - p0[1], at.position[2] - p0[2]]);
        offsets[1].push([at.orientation[0] - o0[0], at.orientation[1] - o0[1],
                         at.orientation[2] - o0[2]]);
        if (!poi) continue;
        points.push(at.pointOfInterest);
        offsets[2].push([at.pointOfInterest[0] - q0[0], at.pointOfInterest[1] - q0[1],
                         at.pointOfInterest[2] - q0[2]]);
    }
    // The host turns an Orientation from key to key the shortest way: a turn of half a
    // turn or more between two keys cannot be keyed as asked.
    var turnAmount = !turns ? 0 : Math.abs(move === 'pushInTilt' ? tilt : amount), step = 0;
    for (i = 1; i < times.length; i++)
        step = Math.max(step, M.ease(easing, (times[i] - start) / duration) -
                              M.ease(easing, (times[i - 1] - start) / duration));
    if (turnAmount * step >= 180)
        return lmvError('The camera would turn half a turn or more in one frame: make the ' +
                        'move longer or its amount smaller.');
    var positionAround = lmvTangentsAround(position, start, end);
    var pointAround = poi ? lmvTangentsAround(poi, start, end) : null;
    app.beginUndoGroup('Camera Moves');
    try {
        if (movesPosition)
            shifted += lmvWriteMove(position, times, positions, offsets[0], added, easing,
                                    duration, positionAround);
        if (movesPoint)
            shifted += lmvWriteMove(poi, times, points, offsets[2], added, easing, duration,
                                    pointAround);
        if (turnsOrientation)
            shifted += lmvWriteMove(orientation, times, orientations, offsets[1], added, 'linear',
                                    duration, null);
    } finally {
        app.endUndoGroup();
    }
    return '{"ok":true,"move":' + lmvStr(move) + ',"start":' + lmvNum(start) + ',"end":' +
           lmvNum(end) + ',"keys":' + times.length + ',"position":' + movesPosition +
           ',"orientation":' + turnsOrientation + ',"pointOfInterest":' + movesPoint +
           ',"added":' + added + ',"shifted":' + shifted + '}';
}

// Writes one property's share of a move: over keyed animation added to it on every frame,
// else its own keys replacing those inside the move; then the keys' interpolation, eased
// as two keys when the move is two keys with an easing. Answers how many keys after the
// move were moved.
function lmvWriteMove(property, times, values, offsets, added, easing, duration, around) {
    var shifted = 0, first;
    if (added) {
        shifted = lmvAddToAnimation(property, times, offsets);
    } else {
        lmvRemoveKeys(property, times[0], times[times.length - 1], false);
        property.setValuesAtTimes(times, values);
    }
    first = lmvKeyIndexAt(property, times[0]);
    if (times.length === 2 && easing !== 'linear' && property.isSpatial)
        lmvEaseTwoKeys(property, first, easing, LMV_MATH.distance(values[0], values[1]), duration,
                       around);
    else
        lmvKeysLinear(property, first, times.length, around);
    return shifted;
}

// The most samples a path answer holds.
var LMV_PATH_SAMPLES = 1800;

// Where the camera is on every frame of [start, end] (every few on a long range), and how many keys the range holds, for
// the page to draw and to preview the stabilizer on.
function lmvPath(name, start, end) {
    var target = lmvTarget(name), i;
    if (target.error) return lmvError(target.error);
    var comp = target.comp, cam = target.camera;
    if (!lmvIsNumber(start, 0, comp.duration) || !lmvIsNumber(end, 0, comp.duration) || end <= start)
        return lmvError('Choose a time range inside the composition.');
    // A long range is read every "step" frames (and at its end): the views show no more, and
    // the host answers in bounded time on any composition.
    // The frames are those of lmvFrameTimes, counted rather than listed.
    var fd = comp.frameDuration, onFrames = Math.floor((end - start) / fd + 1e-6) + 1;
    var last = start + (onFrames - 1) * fd, endsBetween = end - last > 1e-6;
    var frameCount = onFrames + (endsBetween ? 1 : 0), step = Math.ceil(frameCount / LMV_PATH_SAMPLES);
    var times = [], position = cam.transform.position;
    for (i = 0; i < onFrames; i += step) times.push(start + i * fd);
    if (endsBetween) last = end;
    if (times[times.length - 1] !== last) times.push(last);
    var orientation = cam.transform.orientation, ps = [], os = [], qs = [], poi = lmvAnimatedPoint(target);
    for (i = 0; i < times.length; i++) {
        ps.push(position.valueAtTime(times[i], true));
        os.push(orientation.valueAtTime(times[i], true));
        if (poi) qs.push(poi.valueAtTime(times[i], true));
    }
    return '{"ok":true,"fps":' + lmvNum(comp.frameRate) + ',"start":' + lmvNum(start) + ',"end":' +
           lmvNum(end) + ',"time":' + lmvNum(comp.time) + ',"step":' + step +
           ',"frames":' + frameCount + ',"keys":{"position":' +
           lmvKeysBetween(position, start, end) + ',"orientation":' +
           lmvKeysBetween(orientation, start, end) + '},"position":' + lmvList(ps) +
           ',"orientation":' + lmvList(os) +
           (poi ? ',"pointOfInterest":' + lmvList(qs) : '') + '}';
}

// Moves the composition's current time (the path's views set it with a click).
function lmvSetTime(time) {
    var comp = lmvActiveComp();
    if (!comp) return lmvError('Open a composition first.');
    if (!lmvIsNumber(time, 0, comp.duration)) return lmvError('Choose a time inside the composition.');
    comp.time = time;
    return '{"ok":true,"time":' + lmvNum(comp.time) + '}';
}

// Smooths a take's position and orientation over [start, end]: "strength" in [0, 1] sets
// how much shake goes; with "reduce", only keys that keep the curve within "tolerance"
// (pixels and degrees) of the smoothed one are written.
function lmvStabilize(name, start, end, strength, tolerance, reduce) {
    var target = lmvTarget(name), i, c, M = LMV_MATH;
    if (target.error) return lmvError(target.error);
    var comp = target.comp, cam = target.camera;
    if (!lmvIsNumber(start, 0, comp.duration) || !lmvIsNumber(end, 0, comp.duration) ||
        end - start < 2 * comp.frameDuration)
        return lmvError('Choose a time range of at least three frames inside the composition.');
    if (!lmvIsNumber(strength, 0, 1)) return lmvError('The strength must be between 0 and 1.');
    if (!lmvIsNumber(tolerance, 0, 10000)) return lmvError('The tolerance must be a number of 0 or more.');
    var position = cam.transform.position, orientation = cam.transform.orientation;
    var poi = lmvAnimatedPoint(target), before = { position: position.numKeys, orientation: orientation.numKeys };
    // Smoothing a camera that stands still would only add keys that hold it where it is.
    if (before.position === 0 && before.orientation === 0 && !poi)
        return lmvError('This camera has no keys to stabilize: record a take on it first.');
    // x, y, z, the three angles, then an animated point of interest the camera looks at: its
    // look is smoothed with the rest.
    var props = poi ? [position, orientation, poi] : [position, orientation];
    var times = lmvFrameTimes(comp, start, end), channels = [], v, j;
    for (c = 0; c < 3 * props.length; c++) channels.push([]);
    for (i = 0; i < times.length; i++)
        for (j = 0; j < props.length; j++) {
            v = props[j].valueAtTime(times[i], true);
            for (c = 0; c < 3; c++) channels[3 * j + c].push(v[c]);
        }
    var result = M.stabilize(channels, strength, tolerance, !!reduce);
    var kept = result.kept, keyTimes = [], values = [], f, arounds = [];
    channels = result.channels;
    for (j = 0; j < props.length; j++) values.push([]);
    for (i = 0; i < kept.length; i++) {
        f = kept[i];
        keyTimes.push(times[f]);
        for (j = 0; j < props.length; j++)
            values[j].push([channels[3 * j][f], channels[3 * j + 1][f], channels[3 * j + 2][f]]);
    }
    for (j = 0; j < props.length; j++) arounds.push(lmvTangentsAround(props[j], start, end));
    app.beginUndoGroup('Stabilizer');
    try {
        for (j = 0; j < props.length; j++) {
            lmvRemoveKeys(props[j], start, end, true);
            props[j].setValuesAtTimes(keyTimes, values[j]);
            lmvKeysLinear(props[j], lmvKeyIndexAt(props[j], keyTimes[0]), keyTimes.length, arounds[j]);
        }
    } finally {
        app.endUndoGroup();
    }
    return '{"ok":true,"frames":' + times.length + ',"keysBefore":{"position":' + before.position +
           ',"orientation":' + before.orientation + '},"keysAfter":{"position":' +
           position.numKeys + ',"orientation":' + orientation.numKeys + '}}';
}
