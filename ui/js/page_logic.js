// What the page decides, apart from the document: the texts it shows for the plug-in's
// answers, the Forget confirmation, and the script texts it sends to the host. Pure, so the
// same file runs in the page and under Node's test runner.
(function (root) {
  'use strict';
  const P = {};

  // --- connection ---

  P.pairingStatus = function (pairing) {
    if (!pairing.running) return 'The phone server is off.';
    if (pairing.paused) return 'Pairing is paused.';
    if (pairing.waiting) return 'A phone is waiting: enter this code on it.';
    if (Array.isArray(pairing.devices) && pairing.devices.length)
      return 'Paired: ' + pairing.devices.join(', ');
    return 'No phone paired yet: enter this code in the app.';
  };

  // The code spaced for reading aloud; dashes while there is none.
  P.codeText = function (code) {
    return typeof code === 'string' && code ? code.split('').join(' ') : '– – – –';
  };

  P.addressesText = function (ips) {
    if (!ips || !Array.isArray(ips.ips) || !ips.ips.length)
      return 'none: this computer is on no network';
    return ips.ips.map((ip) => ip + ':' + ips.port).join('   ');
  };

  // Forget phones asks for a second click within `windowMs`; anything later starts over.
  P.ForgetConfirmation = class {
    constructor(windowMs = 4000) {
      this.windowMs = windowMs;
      this.armedAt = null;
    }
    // 'arm' for a first click, 'forget' for the confirming one.
    click(nowMs) {
      if (this.armed(nowMs)) {
        this.armedAt = null;
        return 'forget';
      }
      this.armedAt = nowMs;
      return 'arm';
    }
    armed(nowMs) {
      return this.armedAt !== null && nowMs - this.armedAt <= this.windowMs;
    }
    cancel() {
      this.armedAt = null;
    }
  };

  // --- phones and their health ---

  P.ageText = function (ms) {
    if (ms === null || ms === undefined) return 'no motion yet';
    if (ms < 1000) return 'now';
    if (ms < 60000) return Math.floor(ms / 1000) + ' s ago';
    return Math.floor(ms / 60000) + ' min ago';
  };

  // Where a link figure turns amber: beyond these a camera visibly lags or stutters. 30 ms
  // from pose to frame is the budget streaming guides give for motion that feels direct.
  P.linkLimits = { lossPercent: 2, jitterMs: 10, motionToFrameMs: 30 };
  P.linkLimitsText = 'Amber: loss above 2 %, jitter above 10 ms, motion to frame above 30 ms.';

  function measured(value) {
    return typeof value === 'number' && Number.isFinite(value);
  }

  // The measured link figures as [label, text, beyond its limit]; "no data" where the phone
  // does not number its motion or no frame has shown its motion yet.
  P.linkFigures = function (phone) {
    const limits = P.linkLimits;
    const loss = phone.lossPercent, jitter = phone.jitterMs;
    const p50 = phone.motionToFrameP50Ms, p95 = phone.motionToFrameP95Ms;
    return [
      ['Loss', measured(loss) ? loss.toFixed(1) + ' %' : 'no data',
       measured(loss) && loss > limits.lossPercent],
      ['Jitter', measured(jitter) ? jitter.toFixed(1) + ' ms' : 'no data',
       measured(jitter) && jitter > limits.jitterMs],
      ['Motion to frame', measured(p50) && measured(p95)
        ? Math.round(p50) + ' ms (p95 ' + Math.round(p95) + ')' : 'no data',
       measured(p95) && p95 > limits.motionToFrameMs]
    ];
  };

  // One phone's lines as plain texts (the page puts them in with textContent).
  P.phoneView = function (phone) {
    const name = phone.name || phone.address || 'Unnamed phone';
    return {
      name: name,
      camera: phone.camera ? 'Drives ' + phone.camera : 'No camera yet',
      access: phone.allowed ? 'May drive' : 'Not allowed to drive',
      allowed: !!phone.allowed,
      figures: [
        ['Frames', Number(phone.framesPerSecond || 0).toFixed(1) + '/s'],
        ['Motion', Number(phone.motionPerSecond || 0).toFixed(1) + '/s'],
        ['Last motion', P.ageText(phone.motionAgeMs)],
        ['Dropped', String(phone.framesDropped || 0)]
      ].concat(P.linkFigures(phone))
    };
  };

  // The cameras phones drive, for the host's summary.
  P.phoneCameras = function (phones) {
    const names = [];
    for (const phone of phones || [])
      if (phone.allowed && phone.camera && names.indexOf(phone.camera) < 0) names.push(phone.camera);
    return names;
  };

  // --- script texts for the host ---

  // A value as host script source: strings as quoted literals (the two line separators
  // escaped too, since the host's older language ends a line there), finite numbers,
  // booleans, arrays of these. Anything else is refused, so a name is never code.
  P.literal = function (value) {
    if (typeof value === 'string')
      return JSON.stringify(value).replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');
    if (typeof value === 'number') {
      if (!Number.isFinite(value)) throw new RangeError('Not a finite number: ' + value);
      return String(value);
    }
    if (typeof value === 'boolean') return String(value);
    if (Array.isArray(value)) return '[' + value.map(P.literal).join(', ') + ']';
    throw new TypeError('Cannot pass ' + typeof value + ' to the host');
  };

  // A call of one of the host script's functions.
  P.call = function (name, args) {
    if (!/^lmv[A-Za-z]+$/.test(name)) throw new Error('Not a host function: ' + name);
    return name + '(' + args.map(P.literal).join(', ') + ')';
  };

  // A host answer's text read as JSON; anything else becomes an error answer marked
  // `unread`: the script ran, but what it did cannot be told from its answer.
  P.answer = function (text) {
    if (typeof text !== 'string' || text === '')
      return { ok: false, unread: true, error: 'The host gave no answer.' };
    try {
      const value = JSON.parse(text);
      if (value && typeof value === 'object' && !Array.isArray(value)) return value;
    } catch (e) {
      // below
    }
    return { ok: false, unread: true, error: 'The host answered: ' + text.slice(0, 200) };
  };

  // --- moves ---

  // The moves the shared math knows (the host script knows the same).
  P.moves = (root.LmvCameraMath || require('./camera_math.js')).moves;
  P.easings = [
    { id: 'linear', label: 'Linear' },
    { id: 'easeIn', label: 'Ease in' },
    { id: 'easeOut', label: 'Ease out' },
    { id: 'easeInOut', label: 'Ease in and out' }
  ];
  P.moveInfo = function (id) {
    return P.moves.find((m) => m.id === id) || P.moves[0];
  };

  // Form texts to numbers: a field that is not a number is named in the error.
  P.readNumbers = function (fields) {
    const out = {};
    for (const [key, label, text] of fields) {
      const value = Number(String(text).trim());
      if (String(text).trim() === '' || !Number.isFinite(value))
        throw new Error(label + ' must be a number.');
      out[key] = value;
    }
    return out;
  };

  // A move's path seen from the side it changes most, for the diagram: points of the
  // camera's own frame (right, up, forward), from the shared math, at `steps` + 1 moments.
  P.moveDiagram = function (M, move, easing, amount, distance, tilt, steps = 24) {
    const points = [];
    for (let i = 0; i <= steps; i++) {
      const u = M.ease(easing, i / steps);
      const at = M.moveAt(move, u, [0, 0, 0], [0, 0, 0], amount, distance, tilt);
      points.push({ u: i / steps, position: at.position, orientation: at.orientation });
    }
    return points;
  };

  // --- path and stabilizer ---

  // A path answer's per-frame samples as channels: x, y, z, then the three angles, then the
  // point of interest's x, y, z when the camera looks at a keyed one.
  P.channels = function (path) {
    const lists = [path.position, path.orientation];
    if (path.pointOfInterest) lists.push(path.pointOfInterest);
    const channels = lists.flatMap(() => [[], [], []]);
    for (let f = 0; f < path.position.length; f++)
      lists.forEach((list, j) => {
        for (let c = 0; c < 3; c++) channels[3 * j + c].push(list[f][c]);
      });
    return channels;
  };

  // What Apply would write, from the path on screen: the same function the host runs.
  P.stabilizerPreview = function (M, path, strength, tolerance, reduce) {
    const before = P.channels(path);
    const result = M.stabilize(before, strength, tolerance, reduce);
    return {
      before: before,
      after: result.channels,
      kept: result.kept,
      keysBefore: path.keys ? Math.max(path.keys.position, path.keys.orientation) : 0,
      keysAfter: result.kept.length
    };
  };

  // The frame whose drawn point lies nearest to a click at (x, y); -1 without points.
  P.nearestFrame = function (points, x, y) {
    let best = -1, bestDistance = Infinity;
    points.forEach((p, f) => {
      const d = (p[0] - x) * (p[0] - x) + (p[1] - y) * (p[1] - y);
      if (d < bestDistance) {
        bestDistance = d;
        best = f;
      }
    });
    return best;
  };

  // The time of a sample of `path` (a long range has one every `step` frames).
  P.timeOfFrame = function (path, frame) {
    return Math.min(path.end, path.start + frame * (path.step || 1) / (path.fps || 30));
  };

  // The sample of `path` nearest to `time`, for the current-time mark.
  P.frameAt = function (path, time) {
    const n = path.position.length;
    if (!n) return -1;
    const f = Math.round((time - path.start) * (path.fps || 30) / (path.step || 1));
    return f < 0 || f >= n ? -1 : f;
  };

  // Scales points into a box of width × height with a margin, keeping proportions: the
  // view's mapping from two composition axes to pixels.
  P.fitView = function (points, a, b, width, height, margin = 10) {
    let minA = Infinity, maxA = -Infinity, minB = Infinity, maxB = -Infinity;
    for (const p of points) {
      minA = Math.min(minA, p[a]);
      maxA = Math.max(maxA, p[a]);
      minB = Math.min(minB, p[b]);
      maxB = Math.max(maxB, p[b]);
    }
    // The points' middle at the box's middle, so a camera that stands still is a dot in the
    // centre and a move in one axis runs through it.
    const spanA = Math.max(maxA - minA, 1), spanB = Math.max(maxB - minB, 1);
    const scale = Math.min((width - 2 * margin) / spanA, (height - 2 * margin) / spanB);
    const middleA = (minA + maxA) / 2, middleB = (minB + maxB) / 2;
    const view = (p) => [width / 2 + (p[a] - middleA) * scale, height / 2 + (p[b] - middleB) * scale];
    view.scale = scale;  // screen pixels per composition pixel
    return view;
  };

  // A scale bar for a view: the roundest length (1, 2 or 5 times a power of ten, in
  // composition pixels) that draws no longer than `maxScreen` screen pixels.
  P.scaleBar = function (scale, maxScreen) {
    if (!(scale > 0) || !(maxScreen > 0)) return null;
    const most = maxScreen / scale;
    let length = Math.pow(10, Math.floor(Math.log10(most)));
    for (const step of [5, 2]) if (length * step <= most) { length *= step; break; }
    return { length: length, screen: length * scale, text: length + ' px' };
  };

  // The path's and the stabilizer's range unless the user types one: the camera's keyed
  // span, or the whole composition for a camera without keys.
  P.defaultRange = function (camera, duration) {
    const span = camera && Array.isArray(camera.span) ? camera.span : null;
    return span && span.length === 2 && span[1] >= span[0] ? [span[0], span[1]] : [0, duration];
  };

  // What the take timing switch means, beside it. A take keeps the timing it began with, so
  // a switch during a take says when it applies.
  P.realtimeHint = function (on, switchedDuringTake) {
    const hint = on ? 'On: a key set on every frame, at the time each sample arrived.'
                    : 'Off: one frame per motion sample.';
    return switchedDuringTake
      ? hint + ' The take being recorded keeps its timing: this applies from the next take.'
      : hint;
  };

  // The camera's key counts, and the properties the tools work on whose expression is on:
  // the tools read and write the keys beneath an expression, which still applies on top.
  P.keysText = function (camera) {
    if (!camera) return '';
    let text = 'Keys: position ' + camera.keys.position + ', orientation ' + camera.keys.orientation;
    const names = Array.isArray(camera.expressions) ? camera.expressions : [];
    if (names.length)
      text += '. ' + names.join(' and ') + (names.length === 1 ? ' has an expression' : ' have expressions') +
              ': the tools work on the keys beneath it, and the expression still applies on top.';
    return text;
  };

  // What Apply move will do to the camera's keys, said before it is pressed: over keys after
  // the current time the move is added to the animation (the host script does the same).
  P.movePlan = function (camera, time) {
    const span = camera && Array.isArray(camera.span) ? camera.span : null;
    if (!span || typeof time !== 'number' || span[1] <= time + 1e-6) return '';
    return 'This camera has keys up to ' + span[1].toFixed(2) + ' s: the move is added to them, ' +
           'and the keys after it shift with its end, so nothing jumps.';
  };

  // A camera as the page addresses it: its layer index with its name. The host checks the
  // two together, so two cameras of one name stay apart, and a layer moved or deleted since
  // the page read it is refused instead of another camera being changed.
  P.cameraRef = function (camera) {
    return [camera.index, camera.name];
  };

  P.sameCamera = function (a, b) {
    return !!a && !!b && a.index === b.index && a.name === b.name;
  };

  // The camera the menu shows: the one the user chose while it exists (found again by its
  // name when it moved and no other camera has that name); otherwise the one a phone drives
  // (the take just recorded is on it); otherwise the first; null without cameras.
  P.chooseCamera = function (cameras, userChoice) {
    if (userChoice) {
      const same = cameras.find((c) => P.sameCamera(c, userChoice));
      if (same) return same;
      const named = cameras.filter((c) => c.name === userChoice.name);
      if (named.length === 1) return named[0];
    }
    return cameras.find((c) => c.phone) || cameras[0] || null;
  };

  root.LmvPage = P;
  if (typeof module !== 'undefined' && module.exports) module.exports = P;
})(typeof window !== 'undefined' ? window : globalThis);
