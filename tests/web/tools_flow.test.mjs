// The camera tools' flows driven without a browser: the controller against a fake plug-in
// that answers when the test says, and a view that keeps what it was told. What only a
// browser shows (layout, canvases, the bridge) stays in the end-to-end test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { fakePlugin, settle, toolsView } from './fakes.mjs';

const require = createRequire(import.meta.url);
const P = require('../../ui/js/page_logic.js');
const M = require('../../ui/js/camera_math.js');
const Tools = require('../../ui/js/tools_controller.js');

function camera(name, { phone = false, position = 0, orientation = 0, span = null } = {}) {
  return { name, phone, keys: { position, orientation }, span };
}

// Cameras without an index are the composition's first layers, in order.
function summary(cameras, extra = {}) {
  cameras = cameras.map((c, i) => Object.assign({ index: i + 1 }, c));
  return Object.assign({ ok: true, name: 'Main Comp', fps: 30, duration: 10, time: 0, cameras },
                       extra);
}

// A path of `frames` frames from `start` at 30 fps, drifting so the stabilizer has work.
function path(frames, start = 0) {
  const position = [], orientation = [];
  for (let f = 0; f < frames; f++) {
    position.push([f, (f % 3) - 1, 0]);
    orientation.push([0, f % 2, 0]);
  }
  return { ok: true, fps: 30, start, end: start + (frames - 1) / 30, time: start,
           keys: { position: frames, orientation: frames }, position, orientation };
}

// A controller just started, its take timing answered and nothing else.
function opened() {
  const plugin = fakePlugin();
  const view = toolsView();
  let clock = 100000;
  const tools = Tools.create({ plugin, view, P, M, now: () => clock });
  tools.start();
  plugin.answer('/takes', { ok: true, realtime: false });
  return { plugin, view, tools, advance: (ms) => { clock += ms; } };
}

// A controller started on a composition with `cameras`, its first summary and path answered.
async function started(cameras = [camera('Camera 1', { position: 2, span: [1, 3] })], frames = 5) {
  const { plugin, view, tools, advance } = opened();
  plugin.answer('/cameras', { cameras: cameras.map((c, i) => [i + 1, c.name]), complete: true });
  await settle();
  plugin.answer('lmvSummary', summary(cameras));
  await settle();
  if (cameras.length) {
    plugin.answer('lmvPath', path(frames));
    await settle();
  }
  return { plugin, view, tools, advance };
}

test('the path is read again when the cameras change, and only then', async () => {
  const { plugin, tools, advance } = await started();
  assert.equal(plugin.count('lmvPath'), 1);
  advance(Tools.summaryMs);
  tools.tick(false);
  plugin.answer('lmvSummary', summary([camera('Camera 1', { position: 2, span: [1, 3] })]));
  await settle();
  assert.equal(plugin.count('lmvPath'), 1, 'same cameras, same keys: no new path');

  advance(Tools.summaryMs);
  tools.tick(false);
  plugin.answer('lmvSummary', summary([camera('Camera 1', { position: 3, span: [1, 3] })]));
  await settle();
  assert.equal(plugin.count('lmvPath'), 2, 'the keys changed: the path follows');
  assert.deepEqual(plugin.calls.at(-1).args, [[1, 'Camera 1'], 1, 3], 'over the keyed span');
});

test('during a take the keys are counted every second and the path waits for its end', async () => {
  const { plugin, view, tools, advance } = await started(
    [camera('Camera 1'), camera('Hand Cam', { phone: true, orientation: 1, span: [0, 0] })]);
  assert.equal(view.shown.selected, 'Hand Cam', 'the menu opens on the camera a phone drives');
  tools.recordingChanged(true);
  assert.equal(view.shown.recording, true);
  for (let n = 2; n <= 4; n++) {
    advance(Tools.summaryWhileRecordingMs);
    assert.ok(tools.tick(false), 'a summary each second while recording');
    plugin.answer('lmvSummary', summary(
      [camera('Camera 1'), camera('Hand Cam', { phone: true, orientation: n, span: [0, n / 30] })]));
    await settle();
    assert.equal(view.shown.keys, 'Keys: position 0, orientation ' + n, 'the counts move');
  }
  assert.equal(plugin.count('lmvPath'), 1, 'no path is read while recording');

  tools.recordingChanged(false);
  plugin.answer('lmvSummary', summary(
    [camera('Camera 1'), camera('Hand Cam', { phone: true, orientation: 4, span: [0, 0.1] })]));
  await settle();
  assert.equal(plugin.count('lmvPath'), 2, 'the take is read once, at its end');
  assert.deepEqual(plugin.calls.at(-1).args, [[2, 'Hand Cam'], 0, 0.1]);
});

test('after a take the menu and the range follow the camera just recorded', async () => {
  const { plugin, view, tools } = await started(
    [camera('Camera 1', { position: 2, span: [1, 3] }), camera('Hand Cam', { phone: true })]);
  tools.cameraChosen('1');
  plugin.answer('lmvPath', path(5));
  await settle();
  assert.equal(view.shown.selected, 'Camera 1', 'the user\'s choice holds');
  tools.recordingChanged(true);
  tools.recordingChanged(false);
  plugin.answer('lmvSummary', summary(
    [camera('Camera 1', { position: 2, span: [1, 3] }),
     camera('Hand Cam', { phone: true, orientation: 30, span: [4, 5] })]));
  await settle();
  assert.equal(view.shown.selected, 'Hand Cam');
  assert.deepEqual([view.form.rangeStart, view.form.rangeEnd], ['4', '5']);
});

test('the summary is asked at its pace, one at a time, never while hidden', async () => {
  const { plugin, tools, advance } = await started();
  const asked = () => plugin.count('lmvSummary');
  advance(Tools.summaryMs - 1);
  assert.equal(tools.tick(false), null, 'too soon');
  advance(1);
  assert.equal(tools.tick(true), null, 'the panel is hidden');
  assert.equal(asked(), 1);
  tools.tick(false);
  assert.equal(asked(), 2);
  advance(3 * Tools.summaryMs);
  assert.equal(tools.tick(false), null, 'the last one is not answered yet');
  // Others asking meanwhile get one summary after the current one, not one each.
  tools.phonesChanged([{ camera: 'Camera 1', allowed: true }]);
  tools.phonesChanged([{ camera: 'Camera 2', allowed: true }]);
  assert.equal(asked(), 2);
  plugin.answer('lmvSummary', summary([camera('Camera 1', { position: 2, span: [1, 3] })]));
  await settle();
  assert.equal(asked(), 3, 'the queued one follows the answer');
  assert.equal(plugin.open.filter((r) => r.what === 'lmvSummary').length, 1);
  plugin.answer('lmvSummary', summary([camera('Camera 1', { position: 2, span: [1, 3] })]));
  await settle();
  assert.equal(asked(), 3, 'and no other after it');
});

test('the arrow keys step along the path and stop at its ends', async () => {
  const { plugin, tools, advance } = await started(undefined, 5);
  const cases = [
    // [key, shift, composition time before, time asked]
    ['ArrowRight', false, 0, 1 / 30],
    ['ArrowLeft', false, 0, 0],
    ['ArrowRight', true, 0, 4 / 30],
    ['ArrowLeft', true, 4 / 30, 0],
    ['ArrowRight', false, 4 / 30, 4 / 30],
  ];
  for (const [key, shift, before, asked] of cases) {
    // The composition's time as the host said last.
    advance(Tools.summaryMs);
    tools.tick(false);
    plugin.answer('lmvSummary', summary([camera('Camera 1', { position: 2, span: [1, 3] })],
                                        { time: before }));
    await settle();
    plugin.open.splice(0);
    assert.equal(tools.arrowKey(key, shift), true);
    const call = plugin.calls.at(-1);
    assert.equal(call.what, 'lmvSetTime');
    assert.ok(Math.abs(call.args[0] - asked) < 1e-9, `${key}${shift ? '+Shift' : ''} from ${before}: ${call.args[0]}`);
  }
  assert.equal(tools.arrowKey('ArrowUp', false), false, 'other keys are not the path\'s');
});

test('a click on a view sets the time of the frame drawn nearest to it', async () => {
  const { plugin, view, tools } = await started(undefined, 5);
  tools.viewClicked('top', 31, 4);  // frame 3 is drawn at x = 30
  const call = plugin.answer('lmvSetTime', { ok: true, time: 0.1 });
  assert.ok(Math.abs(call.args[0] - 0.1) < 1e-9);
  await settle();
  assert.equal(view.shown.time, 'Current time 0.10 s');
  assert.equal(view.shown.paths.at(-1).frame, 3, 'the mark moves to that frame');
});

test('Apply is disabled without a camera and while its job is in flight', async () => {
  const { plugin, view, tools } = await started([]);
  assert.equal(view.shown.applyEnabled, false);
  assert.equal(view.shown.noCamera, true);

  const second = await started();
  assert.equal(second.view.shown.applyEnabled, true);
  second.tools.applyMove();
  assert.equal(second.view.shown.busy.move, true);
  assert.equal(second.view.shown.busy.stabilize, false);
  second.plugin.answer('lmvMove', { ok: true, move: 'dollyIn', keys: 2, start: 0, end: 2 });
  await settle();
  assert.equal(second.view.shown.busy.move, true, 'until the camera\'s new keys are read');
  second.plugin.answer('lmvSummary', summary([camera('Camera 1', { position: 2, span: [1, 3] })]));
  await settle();
  assert.equal(second.view.shown.busy.move, false, 'the answer frees it');
  assert.equal(plugin.count('lmvMove'), 0);
});

test('an Apply the host refuses or does not answer says so where it was asked', async () => {
  const cases = [
    ['applyMove', 'lmvMove', 'moveError', 'The host did not answer. Is a dialog open in it?'],
    ['applyStabilizer', 'lmvStabilize', 'stabilizeError',
     'This camera has no keys to stabilize: record a take on it first.'],
  ];
  for (const [apply, fn, where, message] of cases) {
    const { plugin, view, tools } = await started();
    tools[apply]();
    plugin.fail(fn, message);
    await settle();
    assert.equal(view.shown.texts[where], message);
    plugin.answer('lmvSummary', summary([camera('Camera 1', { position: 2, span: [1, 3] })]));
    await settle();
    assert.equal(view.shown.busy[apply === 'applyMove' ? 'move' : 'stabilize'], false);
    assert.equal(view.shown.texts[where === 'moveError' ? 'moveResult' : 'stabilizeResult'], '');
  }
});

test('bad numbers are said before anything is sent', async () => {
  const { plugin, view, tools } = await started();
  view.form.amount = 'ten';
  tools.applyMove();
  assert.equal(view.shown.texts.moveError, 'Amount must be a number.');
  view.form.tolerance = '';
  tools.applyStabilizer();
  assert.equal(view.shown.texts.stabilizeError, 'Tolerance must be a number.');
  assert.equal(plugin.count('lmvMove') + plugin.count('lmvStabilize'), 0);
});

test('an Apply\'s note goes with another camera or when its keys change (an undo)', async () => {
  const cameras = (n) => [camera('Camera 1', { position: n, span: [1, 3] }), camera('Camera 2')];
  const { plugin, view, tools, advance } = await started(cameras(2));
  const applied = async () => {
    tools.applyMove();
    plugin.answer('lmvMove', { ok: true, move: 'dollyIn', keys: 2, start: 1, end: 3 });
    await settle();
    plugin.answer('lmvSummary', summary(cameras(4)));
    await settle();
    if (plugin.pending('lmvPath')) plugin.answer('lmvPath', path(5));
    await settle();
    assert.equal(view.shown.texts.moveResult, 'Dolly in: 2 keys from 1.00 s to 3.00 s.');
  };
  await applied();
  advance(Tools.summaryMs);
  tools.tick(false);
  plugin.answer('lmvSummary', summary(cameras(4)));
  await settle();
  assert.equal(view.shown.texts.moveResult, 'Dolly in: 2 keys from 1.00 s to 3.00 s.',
               'the keys it left: the note stays');
  advance(Tools.summaryMs);
  tools.tick(false);
  plugin.answer('lmvSummary', summary(cameras(2)));  // an undo took the keys back
  await settle();
  assert.equal(view.shown.texts.moveResult, '');

  tools.cameraChosen('1');
  plugin.answer('lmvPath', path(5));
  await settle();
  await applied();
  tools.cameraChosen('2');
  assert.equal(view.shown.texts.moveResult, '');
});

test('without a composition the tools clear and say why', async () => {
  const { plugin, view, tools, advance } = await started();
  advance(Tools.summaryMs);
  tools.tick(false);
  plugin.fail('lmvSummary', 'Open a composition first.');
  await settle();
  assert.equal(view.shown.texts.toolsError, 'Open a composition first.');
  assert.deepEqual(view.shown.cameras, []);
  assert.equal(view.shown.applyEnabled, false);
  assert.equal(view.shown.paths.at(-1).path, null);
  assert.equal(tools.selectedCamera(), '');
});

test('the summary reads the cameras the plug-in\'s index names, and soon while it changes', async () => {
  const { plugin, tools, advance } = opened();
  assert.equal(plugin.count('lmvSummary'), 0, 'the first summary waits for the index');
  plugin.answer('/cameras', { cameras: [], complete: false });
  await settle();
  const first = plugin.answer('lmvSummary', summary([]));
  assert.deepEqual(first.args, [[], []], 'no camera known yet: no layer is read');
  await settle();
  // An unfinished index: the next summary comes a second later, and asks it again.
  advance(Tools.summaryWhileRecordingMs);
  tools.tick(false);
  plugin.answer('/cameras', { cameras: [[40000, 'Deep']], complete: true });
  plugin.answer('lmvSummary', summary([]));
  await settle();
  // It changed: again a second later, now reading the camera it names.
  advance(Tools.summaryWhileRecordingMs);
  tools.tick(false);
  plugin.answer('/cameras', { cameras: [[40000, 'Deep']], complete: true });
  const third = plugin.answer('lmvSummary', summary([camera('Deep')]));
  assert.deepEqual(third.args[1], [[40000, 'Deep']]);
  await settle();
  plugin.answer('lmvPath', path(5));
  await settle();
  advance(Tools.summaryWhileRecordingMs);
  assert.equal(tools.tick(false), null, 'a settled index: the summary keeps its usual pace');
});

test('without an index the host is asked to look at every layer', async () => {
  const { plugin } = opened();
  plugin.fail('/cameras', 'no such route');
  await settle();
  assert.deepEqual(plugin.answer('lmvSummary', summary([])).args, [[], null]);
});

test('the take timing switch and its hint follow the plug-in\'s answer', async () => {
  const { plugin, view, tools } = await started();
  assert.deepEqual(view.shown.takes, { on: false, hint: P.realtimeHint(false) });
  tools.realtimeSwitched(true);
  plugin.answer('/takes?realtime=1', { ok: true, realtime: true });
  await settle();
  assert.deepEqual(view.shown.takes, { on: true, hint: P.realtimeHint(true) });
});

test('a timing switched during a take is said to wait for the next take', async () => {
  const { plugin, view, tools } = await started();
  tools.recordingChanged(true);
  tools.realtimeSwitched(true);
  plugin.answer('/takes?realtime=1', { ok: true, realtime: true });
  await settle();
  assert.deepEqual(view.shown.takes, { on: true, hint: P.realtimeHint(true, true) });
  assert.match(view.shown.takes.hint, /applies from the next take\.$/);
  tools.recordingChanged(false);
  await settle();
  assert.deepEqual(view.shown.takes, { on: true, hint: P.realtimeHint(true) });
  tools.recordingChanged(true);
  assert.deepEqual(view.shown.takes, { on: true, hint: P.realtimeHint(true) },
                   'a take that began with this timing says nothing more');
});

test('a job the busy host holds stays pending: no second Apply, and its late answer counts', async () => {
  const { plugin, view, tools } = await started();
  tools.applyStabilizer();
  assert.equal(view.shown.applyEnabled, false, 'both Applies wait for the job');
  plugin.slow('lmvStabilize');
  assert.equal(view.shown.texts.stabilizeResult, Tools.texts.jobWaiting);
  assert.equal(view.shown.texts.stabilizeError, '', 'a late answer is not a failure');
  tools.applyStabilizer();
  tools.applyMove();
  assert.equal(plugin.count('lmvStabilize') + plugin.count('lmvMove'), 1, 'nothing sent twice');

  plugin.answer('lmvStabilize', { ok: true, frames: 60, keysBefore: { position: 60, orientation: 60 },
                                  keysAfter: { position: 11, orientation: 11 } });
  await settle();
  plugin.answer('lmvSummary', summary([camera('Camera 1', { position: 11, span: [1, 3] })]));
  await settle();
  plugin.answer('lmvPath', path(5));  // new keys: the path follows
  await settle();
  assert.equal(view.shown.texts.stabilizeResult,
               'Stabilized 60 frames: position keys 60 → 11, orientation keys 60 → 11.');
  assert.equal(view.shown.applyEnabled, true);
});

test('an answer that cannot be read is settled by the camera\'s keys', async () => {
  const cases = [
    // [keys after, what the page says where]
    [5, 'moveResult', Tools.texts.answerLost],
    [2, 'moveError', 'The host gave no answer.' + Tools.texts.nothingDone],
  ];
  for (const [keysAfter, where, text] of cases) {
    const { plugin, view, tools } = await started();
    tools.applyMove();
    plugin.fail('lmvMove', 'The host gave no answer.', true);
    await settle();
    assert.equal(view.shown.applyEnabled, false, 'still pending until the camera is read');
    plugin.answer('lmvSummary', summary([camera('Camera 1', { position: keysAfter, span: [1, 3] })]));
    await settle();
    if (plugin.pending('lmvPath')) plugin.answer('lmvPath', path(5));
    await settle();
    assert.equal(view.shown.texts[where], text);
    assert.equal(view.shown.applyEnabled, true);
  }
});

test('a busy host gets no summary queued behind the one it holds', async () => {
  const { plugin, view, tools, advance } = await started();
  advance(Tools.summaryMs);
  tools.tick(false);
  plugin.slow('lmvSummary');
  assert.equal(view.shown.texts.toolsError, Tools.texts.hostBusy);
  for (let i = 0; i < 12; i++) {
    advance(Tools.summaryMs);
    assert.equal(tools.tick(false), null);
  }
  assert.equal(plugin.count('lmvSummary'), 2);
  plugin.answer('lmvSummary', summary([camera('Camera 1', { position: 2, span: [1, 3] })]));
  await settle();
  assert.equal(view.shown.texts.toolsError, '');
});

test('two cameras of one name stay apart, and a camera that moved is refused, then read again', async () => {
  const twins = [camera('Twin', { position: 2, span: [1, 3] }), camera('Twin', { position: 7, span: [0, 5] })];
  const { plugin, view, tools } = await started(twins);
  tools.cameraChosen('2');
  assert.equal(view.shown.keys, 'Keys: position 7, orientation 0', 'the second one\'s keys');
  assert.deepEqual(plugin.calls.at(-1).args, [[2, 'Twin'], 0, 5]);
  plugin.answer('lmvPath', path(5));
  await settle();
  tools.applyStabilizer();
  assert.deepEqual(plugin.calls.at(-1).args.slice(0, 1), [[2, 'Twin']], 'Apply writes on it');
  plugin.fail('lmvStabilize', 'The camera "Twin" moved or was deleted since the page read it: choose it again.');
  await settle();
  assert.equal(view.shown.texts.stabilizeError,
               'The camera "Twin" moved or was deleted since the page read it: choose it again.');
  assert.ok(plugin.pending('lmvSummary'), 'the page reads the composition again');
});

test('before Apply the page says a move goes over the camera\'s keys', async () => {
  const { plugin, view, tools, advance } = await started([camera('Camera 1', { position: 90, span: [0, 4] })]);
  assert.equal(view.shown.movePlan, P.movePlan({ span: [0, 4] }, 0));
  assert.match(view.shown.movePlan, /keys up to 4\.00 s: the move is added to them/);
  advance(Tools.summaryMs);
  tools.tick(false);
  plugin.answer('lmvSummary', summary([camera('Camera 1', { position: 90, span: [0, 4] })], { time: 4 }));
  await settle();
  assert.equal(view.shown.movePlan, '', 'after the last key the move is its own');
});

test('a path read every few frames moves the time by its samples and previews nothing', async () => {
  const { plugin, view, tools } = await started(undefined, 5);
  tools.cameraChosen('1');
  plugin.answer('lmvPath', Object.assign(path(5), { step: 30, frames: 121, end: 4 }));
  await settle();
  assert.equal(view.shown.keyCounts, Tools.texts.noPreview(121));
  tools.arrowKey('ArrowRight', false);
  assert.ok(Math.abs(plugin.calls.at(-1).args[0] - 1) < 1e-9, 'one sample on is 30 frames on');
});
