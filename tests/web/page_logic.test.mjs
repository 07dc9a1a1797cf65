// The camera tools page's own logic: what it shows for the plug-in's answers, the Forget
// confirmation, the script texts it sends to the host, and its stabilizer preview against
// the shipped host script run on a small composition of our own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const require = createRequire(import.meta.url);
const P = require('../../ui/js/page_logic.js');
const M = require('../../ui/js/camera_math.js');
const ui = join(dirname(fileURLToPath(import.meta.url)), '../../ui');

test('the pairing status follows the store\'s answer', () => {
  const cases = [
    [{ running: false, code: '1234', devices: ['Anna'] }, 'The phone server is off.'],
    [{ running: true, paused: true, waiting: true }, 'Pairing is paused.'],
    [{ running: true, waiting: true, devices: ['Anna'] }, 'A phone is waiting: enter this code on it.'],
    [{ running: true, devices: ['Anna', 'Ben'] }, 'Paired: Anna, Ben'],
    [{ running: true, devices: [] }, 'No phone paired yet: enter this code in the app.'],
    [{ running: true, devices: 'not a list' }, 'No phone paired yet: enter this code in the app.'],
  ];
  for (const [pairing, text] of cases) assert.equal(P.pairingStatus(pairing), text, JSON.stringify(pairing));
  assert.equal(P.codeText('0420'), '0 4 2 0');
  assert.equal(P.codeText(''), '– – – –');
  assert.equal(P.codeText(undefined), '– – – –');
  assert.equal(P.addressesText({ ips: ['192.168.1.20', '10.0.0.5'], port: 8254 }),
               '192.168.1.20:8254   10.0.0.5:8254');
  assert.equal(P.addressesText({ ips: [], port: 8254 }), 'none: this computer is on no network');
});

test('a phone\'s health reads as texts, names untouched', () => {
  const name = '<img src=x onerror=alert(1)>';
  const view = P.phoneView({
    name, address: '10.0.0.7', camera: 'Cam "A"', allowed: true, framesPerSecond: 29.96,
    framesSent: 300, framesDropped: 2, motionPerSecond: 59.5, motionSamples: 600, motionAgeMs: 40
  });
  assert.equal(view.name, name, 'the page puts it in as text, so it stays as it came');
  assert.equal(view.camera, 'Drives Cam "A"');
  assert.equal(view.access, 'May drive');
  assert.deepEqual(view.figures.slice(0, 4), [['Frames', '30.0/s'], ['Motion', '59.5/s'],
                                             ['Last motion', 'now'], ['Dropped', '2']]);
  assert.deepEqual(view.figures.slice(4), [['Loss', 'no data', false], ['Jitter', 'no data', false],
                                           ['Motion to frame', 'no data', false]],
                   'a phone that does not number its motion has no link figures');
  const idle = P.phoneView({ name: '', address: '10.0.0.8', camera: '', allowed: false, motionAgeMs: null });
  assert.equal(idle.name, '10.0.0.8');
  assert.equal(idle.access, 'Not allowed to drive');
  assert.deepEqual(idle.figures.map(([, v]) => v),
                   ['0.0/s', '0.0/s', 'no motion yet', '0', 'no data', 'no data', 'no data']);
  for (const [ms, text] of [[999, 'now'], [1000, '1 s ago'], [59999, '59 s ago'], [125000, '2 min ago']])
    assert.equal(P.ageText(ms), text);
  assert.deepEqual(P.phoneCameras([
    { camera: 'A', allowed: true }, { camera: 'A', allowed: true }, { camera: 'B', allowed: false },
    { camera: '', allowed: true }, { camera: 'C', allowed: true }
  ]), ['A', 'C'], 'cameras of phones that may drive, once each');
});

test('link figures turn amber only beyond their stated limits', () => {
  const cases = [
    // lossPercent, jitterMs, p50, p95, expected texts, expected amber
    [0, 0.4, 12.2, 18.9, ['0.0 %', '0.4 ms', '12 ms (p95 19)'], [false, false, false]],
    [2, 10, 25, 30, ['2.0 %', '10.0 ms', '25 ms (p95 30)'], [false, false, false]],
    [5.1, 8.2, 28, 41, ['5.1 %', '8.2 ms', '28 ms (p95 41)'], [true, false, true]],
    [0, 12.5, null, null, ['0.0 %', '12.5 ms', 'no data'], [false, true, false]]
  ];
  for (const [lossPercent, jitterMs, p50, p95, texts, amber] of cases) {
    const figures = P.linkFigures({ lossPercent, jitterMs, motionToFrameP50Ms: p50,
                                    motionToFrameP95Ms: p95 });
    assert.deepEqual(figures.map(([, text]) => text), texts);
    assert.deepEqual(figures.map(([, , beyond]) => beyond), amber, JSON.stringify(texts));
  }
  assert.match(P.linkLimitsText, /2 %.*10 ms.*30 ms/, 'the page states the limits it colours by');
});

test('the key counts say when an expression sits above the keys the tools work on', () => {
  const keys = { position: 61, orientation: 0 };
  assert.equal(P.keysText({ keys }), 'Keys: position 61, orientation 0');
  assert.equal(P.keysText({ keys, expressions: [] }), 'Keys: position 61, orientation 0');
  assert.equal(P.keysText({ keys, expressions: ['Position'] }),
               'Keys: position 61, orientation 0. Position has an expression: the tools work on ' +
               'the keys beneath it, and the expression still applies on top.');
  assert.match(P.keysText({ keys, expressions: ['Position', 'Orientation'] }),
               /Position and Orientation have expressions:/);
  assert.equal(P.keysText(null), '');
});

test('Forget phones takes a second click within the window', () => {
  const forget = new P.ForgetConfirmation(4000);
  assert.equal(forget.click(1000), 'arm');
  assert.equal(forget.click(4999), 'forget');
  assert.equal(forget.click(5000), 'arm', 'after forgetting, the next click starts over');
  assert.equal(forget.click(9001), 'arm', 'too late: the first click has lapsed');
  assert.ok(forget.armed(9001));
  assert.equal(forget.click(13001), 'forget', 'the window is inclusive');
  assert.ok(!forget.armed(13001));
});

// Runs a script text the page built in a fresh context where every host function hands
// back its arguments.
function argumentsOf(script) {
  const context = vm.createContext({});
  vm.runInContext('function lmvMove() { return Array.prototype.slice.call(arguments); }', context);
  return Array.from(vm.runInContext(script, context));
}

test('script texts keep names and numbers as data', () => {
  const names = ['Cam "A"', 'back\\slash', 'two\nlines\r', 'sep\u2028\u2029arators', '"); app.quit(); ("',
                 "it's", '\u0000\u001f', 'émoji 🎥'];
  for (const name of names) {
    const script = P.call('lmvMove', [name, 'dollyIn', 12.5, 2, 'linear', 1000, -0]);
    assert.ok(!/[\n\r\u2028\u2029]/.test(script), 'one line: ' + JSON.stringify(script));
    assert.deepEqual(argumentsOf(script), [name, 'dollyIn', 12.5, 2, 'linear', 1000, 0]);
  }
  assert.equal(P.call('lmvSummary', [['A', 'B"']]), 'lmvSummary(["A", "B\\""])');
  assert.equal(P.call('lmvStabilize', ['C', 0, 1, 0.5, 0.25, true]),
               'lmvStabilize("C", 0, 1, 0.5, 0.25, true)');
  for (const bad of [NaN, Infinity, {}, null, undefined, () => 1])
    assert.throws(() => P.call('lmvMove', [bad]), String(bad));
  for (const name of ['alert', 'lmvMove;alert', 'lmv Move', ''])
    assert.throws(() => P.call(name, []), name);
});

test('host answers become objects, or errors the page can show', () => {
  assert.deepEqual(P.answer('{"ok":true,"keys":3}'), { ok: true, keys: 3 });
  assert.deepEqual(P.answer('{"ok":false,"error":"After Effects: Error: boom"}'),
                   { ok: false, error: 'After Effects: Error: boom' });
  assert.deepEqual(P.answer(''), { ok: false, unread: true, error: 'The host gave no answer.' });
  assert.deepEqual(P.answer('undefined'), { ok: false, unread: true, error: 'The host answered: undefined' });
  assert.deepEqual(P.answer('[1]'), { ok: false, unread: true, error: 'The host answered: [1]' });
  assert.throws(() => P.readNumbers([['amount', 'Amount', 'ten']]), /Amount must be a number/);
  assert.throws(() => P.readNumbers([['amount', 'Amount', '  ']]), /Amount must be a number/);
  assert.deepEqual(P.readNumbers([['a', 'A', ' 2.5 '], ['b', 'B', '-1e2']]), { a: 2.5, b: -100 });
});

// A composition with one camera whose take is a function of time, in the host's object
// model as far as the host script uses it: keys at every frame, values read between them.
function hostWithTake(take) {
  class CompItem {}
  class CameraLayer {}
  class Property {
    constructor(channel) {
      this.channel = channel;
      this.keys = [];
    }
    get numKeys() { return this.keys.length; }
    get isSpatial() { return this.channel === 'position'; }
    keyInInterpolationType(i) { return this.keys[i - 1].in ?? 6612; }
    keyOutInterpolationType(i) { return this.keys[i - 1].out ?? 6612; }
    setInterpolationTypeAtKey(i, inType, outType) { Object.assign(this.keys[i - 1], { in: inType, out: outType }); }
    setSpatialAutoBezierAtKey(i, on) { this.keys[i - 1].auto = on; }
    setSpatialContinuousAtKey(i, on) { this.keys[i - 1].continuous = on; }
    keyInSpatialTangent(i) { return this.keys[i - 1].inTangent ?? [5, 5, 5]; }
    keyOutSpatialTangent(i) { return this.keys[i - 1].outTangent ?? [5, 5, 5]; }
    setSpatialTangentsAtKey(i, inTangent, outTangent) { Object.assign(this.keys[i - 1], { inTangent, outTangent }); }
    keyTime(i) { return this.keys[i - 1].time; }
    removeKey(i) { this.keys.splice(i - 1, 1); }
    valueAtTime(t) { return take(t)[this.channel]; }
    setValuesAtTimes(times, values) {
      times.forEach((time, i) => this.keys.push({ time, value: values[i] }));
      this.keys.sort((a, b) => a.time - b.time);
    }
  }
  const camera = Object.assign(new CameraLayer(), {
    name: 'Take "1"',
    transform: { position: new Property('position'), orientation: new Property('orientation') }
  });
  for (let f = 0; f <= 90; f++)
    for (const p of [camera.transform.position, camera.transform.orientation]) p.keys.push({ time: f / 30 });
  const comp = Object.assign(new CompItem(), {
    name: 'Comp', frameRate: 30, frameDuration: 1 / 30, duration: 3, time: 0, numLayers: 1,
    layer: () => camera
  });
  const context = vm.createContext({
    CompItem, CameraLayer, KeyframeInterpolationType: { LINEAR: 6612, BEZIER: 6613, HOLD: 6614 },
    AutoOrientType: { NO_AUTO_ORIENT: 4212, ALONG_PATH: 4213, CAMERA_OR_POINT_OF_INTEREST: 4214 },
    app: { project: { activeItem: comp }, beginUndoGroup() {}, endUndoGroup() {} }
  });
  const script = readFileSync(join(ui, 'js/camera_math.js'), 'utf8') + '\n' +
                 readFileSync(join(ui, 'jsx/hostscript.jsx'), 'utf8');
  vm.runInContext(script, context);
  return { camera, run: (text) => JSON.parse(vm.runInContext(text, context)) };
}

test('the stabilizer preview is what the host writes', () => {
  // A slow move with shake, and a pan through 180 degrees as the host wraps it.
  const wrap = (d) => (d >= 180 ? d - 360 : d);
  const take = (t) => ({
    position: [500 + 200 * t + 3 * Math.sin(2 * Math.PI * 9 * t), 300 + 2 * Math.sin(2 * Math.PI * 11 * t), -900],
    orientation: [Math.sin(7 * t), wrap(170 + 8 * t + Math.sin(2 * Math.PI * 10 * t)), 0]
  });
  for (const [strength, tolerance, reduce] of [[0.6, 0.5, true], [1, 0, false], [0, 2, true]]) {
    const host = hostWithTake(take);
    const path = host.run(P.call('lmvPath', ['Take "1"', 0.5, 2.5]));
    assert.ok(path.ok, JSON.stringify(path).slice(0, 200));
    const preview = P.stabilizerPreview(M, path, strength, tolerance, reduce);
    assert.equal(preview.keysBefore, 61, 'the range\'s keys');
    const applied = host.run(P.call('lmvStabilize', ['Take "1"', 0.5, 2.5, strength, tolerance, reduce]));
    assert.ok(applied.ok, JSON.stringify(applied));
    const written = host.camera.transform.position.keys.filter((k) => k.time >= 0.5 - 1e-6 && k.time <= 2.5 + 1e-6);
    const turned = host.camera.transform.orientation.keys.filter((k) => k.time >= 0.5 - 1e-6 && k.time <= 2.5 + 1e-6);
    assert.equal(written.length, preview.keysAfter, `keys after, strength ${strength}`);
    assert.equal(applied.keysAfter.position, 91 - 61 + preview.keysAfter);
    // Between the written keys the host goes in straight lines, as the preview draws them.
    for (const keys of [written, turned])
      keys.forEach((key, k) => {
        if (k > 0) assert.equal(key.in, 6612, `linear into key ${k}`);
        if (k + 1 < keys.length) assert.equal(key.out, 6612, `linear out of key ${k}`);
      });
    written.forEach((key, k) => {
      assert.equal(key.auto, false);
      if (k > 0) assert.deepEqual([...key.inTangent], [0, 0, 0]);
      if (k + 1 < written.length) assert.deepEqual([...key.outTangent], [0, 0, 0]);
    });
    preview.kept.forEach((frame, k) => {
      for (let c = 0; c < 3; c++) {
        // The page previews from the path's values, written to six decimals.
        assert.ok(Math.abs(written[k].value[c] - preview.after[c][frame]) < 1e-5, `position ${c} at ${frame}`);
        assert.ok(Math.abs(turned[k].value[c] - preview.after[c + 3][frame]) < 1e-5, `angle ${c} at ${frame}`);
      }
    });
  }
});

test('a click on a view finds the nearest frame and its time', () => {
  const path = { fps: 30, start: 1, end: 2, position: [[0, 0, 0], [10, 0, 0], [20, 0, 0]] };
  assert.equal(P.nearestFrame([[0, 0], [10, 0], [20, 0]], 12, 3), 1);
  assert.equal(P.nearestFrame([], 1, 1), -1);
  assert.equal(P.timeOfFrame(path, 1), 1 + 1 / 30);
  assert.equal(P.timeOfFrame(path, 300), 2, 'never past the range');
  assert.equal(P.frameAt(path, 1.04), 1);
  assert.equal(P.frameAt(path, 0.5), -1, 'a time outside the range has no mark');
  const fit = P.fitView([[0, 5, 0], [100, 5, 50]], 0, 2, 220, 120, 10);
  assert.deepEqual(fit([0, 5, 0]), [10, 10]);
  assert.deepEqual(fit([100, 5, 50]), [210, 110]);
  const still = P.fitView([[7, 1, 7], [7, 1, 7]], 0, 2, 220, 120, 10);
  assert.deepEqual(still([7, 1, 7]), [110, 60], 'a camera standing still is in the middle');
});

test('every move\'s diagram starts at the camera and follows the shared math', () => {
  for (const move of P.moves) {
    const points = P.moveDiagram(M, move.id, 'easeInOut', move.amount, 1000, 10, 8);
    assert.equal(points.length, 9);
    assert.deepEqual(points[0].position, [0, 0, 0], move.id);
    const end = M.moveAt(move.id, 1, [0, 0, 0], [0, 0, 0], move.amount, 1000, 10);
    assert.deepEqual(points[8].position, end.position, move.id);
    assert.deepEqual(points[8].orientation, end.orientation, move.id);
  }
  // On the way the easing shows: a dolly eased in and out has gone less than a quarter of
  // its way at a quarter of its time and half at half; a linear one a quarter at a quarter.
  const along = (easing, i) => P.moveDiagram(M, 'dollyIn', easing, 400, 1000, 0, 8)[i].position[2];
  assert.ok(Math.abs(along('linear', 2) - 100) < 1e-9);
  assert.ok(along('easeInOut', 2) < 100 - 1, 'eased: slow at the start');
  assert.ok(Math.abs(along('easeInOut', 4) - 200) < 1e-9, 'and half way at half time');
  assert.ok(along('easeOut', 2) > 100 + 1, 'eased out: fast at the start');
  for (const move of P.moves) {
    const end = M.moveAt(move.id, 1, [0, 0, 0], [0, 0, 0], move.amount, 1000, 10);
    assert.equal(end.position.some((v) => v !== 0), !!move.placed, `${move.id} moves the camera`);
    assert.equal(end.orientation.some((v) => v !== 0), !!move.turns, `${move.id} turns it`);
  }
  assert.deepEqual(P.easings.map((e) => e.id), M.easings);
});

test('the path views\' scale bar is a round length that fits', () => {
  const cases = [
    // screen px per composition px, longest bar on screen, length, screen length
    [0.5, 80, 100, 50],
    [0.3, 80, 200, 60],
    [0.05, 80, 1000, 50],
    [2, 80, 20, 40],
    [0.013, 80, 5000, 65],
  ];
  for (const [scale, most, length, screen] of cases) {
    const bar = P.scaleBar(scale, most);
    assert.equal(bar.length, length, `scale ${scale}`);
    assert.ok(Math.abs(bar.screen - screen) < 1e-9 && bar.screen <= most);
    assert.equal(bar.text, length + ' px');
  }
  assert.equal(P.scaleBar(0, 80), null);
  assert.equal(P.scaleBar(NaN, 80), null);
});

test('the camera menu follows the phones until the user chooses, and tells twins apart', () => {
  const cameras = [{ index: 1, name: 'Camera 1' }, { index: 2, name: 'Hand Cam', phone: true },
                   { index: 3, name: 'Twin' }, { index: 4, name: 'Twin' }];
  const chosen = (user) => (P.chooseCamera(cameras, user) || {}).index;
  assert.equal(chosen(null), 2, 'the camera a phone drives, not the first');
  assert.equal(chosen({ index: 1, name: 'Camera 1' }), 1, 'the user\'s choice holds');
  assert.equal(chosen({ index: 4, name: 'Twin' }), 4, 'the second of two cameras of one name');
  assert.equal(chosen({ index: 5, name: 'Camera 1' }), 1, 'moved, and its name alone finds it');
  assert.equal(chosen({ index: 9, name: 'Twin' }), 2, 'moved, and its name is not enough: let go');
  assert.equal(chosen({ index: 7, name: 'Gone' }), 2, 'a chosen camera that went is let go');
  assert.equal(P.chooseCamera([], { index: 1, name: 'Camera 1' }), null);
  assert.deepEqual(P.cameraRef(cameras[3]), [4, 'Twin']);
});

test('the take timing\'s hint says what the switch does', () => {
  assert.equal(P.realtimeHint(false), 'Off: one frame per motion sample.');
  assert.match(P.realtimeHint(true), /^On: a key set on every frame/);
});

test('an armed Forget can be taken back', () => {
  const forget = new P.ForgetConfirmation(4000);
  assert.equal(forget.click(1000), 'arm');
  forget.cancel();
  assert.equal(forget.armed(1500), false);
  assert.equal(forget.click(2000), 'arm', 'the next click arms again instead of forgetting');
});

test('the tools\' range is the camera\'s keyed span until the user types one', () => {
  assert.deepEqual(P.defaultRange({ span: [1.5, 4.25] }, 10), [1.5, 4.25]);
  assert.deepEqual(P.defaultRange({ span: null }, 10), [0, 10], 'a camera without keys: the whole composition');
  assert.deepEqual(P.defaultRange(undefined, 10), [0, 10]);
  assert.deepEqual(P.defaultRange({ span: [3, 1] }, 10), [0, 10], 'a span that is no span');
});
