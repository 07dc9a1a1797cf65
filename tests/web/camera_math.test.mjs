// The camera tools' shared math, as the page loads it: easing, angles, smoothing and key
// reduction, with the properties the host and the page both rely on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const M = createRequire(import.meta.url)('../../ui/js/camera_math.js');

test('easings start at 0, end at 1 and keep to their shape', () => {
  for (const kind of M.easings) {
    assert.equal(M.ease(kind, 0), 0, kind);
    assert.equal(M.ease(kind, 1), 1, kind);
    assert.equal(M.ease(kind, -1), 0, kind);
    assert.equal(M.ease(kind, 2), 1, kind);
  }
  assert.equal(M.ease('linear', 0.25), 0.25);
  assert.ok(M.ease('easeIn', 0.25) < 0.25 && M.ease('easeOut', 0.25) > 0.25);
  assert.equal(M.ease('easeInOut', 0.5), 0.5);
});

test('angles are unwrapped the short way round', () => {
  assert.deepEqual(M.unwrapDegrees([170, 179, -179, -170]), [170, 179, 181, 190]);
  assert.deepEqual(M.unwrapDegrees([-170, 179]), [-170, -181]);
  assert.deepEqual(M.unwrapDegrees([10, 20, 30]), [10, 20, 30]);
  // Several turns at once, and the edges of a half turn.
  assert.deepEqual(M.unwrapDegrees([0, 1081]), [0, 1]);
  assert.deepEqual(M.unwrapDegrees([0, -1079]), [0, 1]);
  assert.deepEqual(M.unwrapDegrees([0, 180, 0, -180]), [0, 180, 0, -180]);
  assert.deepEqual(M.unwrapDegrees([0, 540]), [0, 180]);
});

// Stepping through 1e30 / 360 turns one at a time never ends: the runner's time limit turns
// such a hang into a failure.
test('an absurd angle is unwrapped like any other', { timeout: 60000 }, () => {
  const out = M.unwrapDegrees([0, 1e30, -1e30, 5]);
  assert.equal(out.length, 4);
  assert.ok(out.every((v) => typeof v === 'number'));
  const frames = 200;
  const zeros = new Array(frames).fill(0);
  const pan = Array.from({ length: frames }, (_, i) => (i === 100 ? 1e30 : i / 10));
  const result = M.stabilize([zeros, zeros, zeros, zeros, pan, zeros], 0.5, 0.5, true);
  assert.equal(result.channels.length, 6);
  assert.ok(result.kept.length >= 2, "the take's ends are kept");
});

test('smoothing keeps the ends, keeps a straight line and removes fast shake', () => {
  const n = 121;
  const line = Array.from({ length: n }, (_, i) => 3 * i - 40);
  const smoothLine = M.smooth(line, M.sigmaFrames(1));
  smoothLine.forEach((v, i) => assert.ok(Math.abs(v - line[i]) < 1e-9, `line at ${i}`));
  const shake = Array.from({ length: n }, (_, i) => 5 * Math.sin(2 * Math.PI * 10 * i / 30));
  const smoothed = M.smooth(shake, M.sigmaFrames(1));
  assert.equal(smoothed[0], shake[0]);
  assert.equal(smoothed[n - 1], shake[n - 1]);
  const energy = (xs) => xs.slice(10, n - 10).reduce((s, x) => s + x * x, 0);
  assert.ok(energy(smoothed) < 0.01 * energy(shake), 'the shake is gone away from the ends');
  assert.deepEqual(M.smooth(shake, 0), shake, 'strength 0 changes nothing');
});

test('reduced keys stay within the tolerance of every sample', () => {
  const n = 300;
  const a = Array.from({ length: n }, (_, i) => 100 * Math.sin(i / 40));
  const b = Array.from({ length: n }, (_, i) => i * i / 500);
  const kept = M.reduceKeys([a, b], 0.5);
  assert.equal(kept[0], 0);
  assert.equal(kept[kept.length - 1], n - 1);
  assert.ok(kept.length < n / 5, `${kept.length} keys`);
  for (let k = 1; k < kept.length; k++) {
    const [s, e] = [kept[k - 1], kept[k]];
    for (let i = s; i <= e; i++) {
      for (const ch of [a, b]) {
        const line = ch[s] + (ch[e] - ch[s]) * (i - s) / (e - s);
        assert.ok(Math.abs(line - ch[i]) <= 0.5 + 1e-9, `sample ${i}`);
      }
    }
  }
});

test('a level camera orbits round the point ahead and keeps facing it', () => {
  const at = M.moveAt('orbitLeft', 0.5, [0, 0, 0], [0, 0, 0], 90, 100, 0);
  const s = Math.SQRT1_2 * 100;
  at.position.forEach((v, i) => assert.ok(Math.abs(v - [-s, 0, 100 - s][i]) < 1e-9));
  const forward = M.axes(at.orientation).forward;
  const toPivot = [s / 100, 0, s / 100];
  forward.forEach((v, i) => assert.ok(Math.abs(v - toPivot[i]) < 1e-9));
});

// The host draws two keys eased with these slopes and a third of the time as influence as a
// cubic Bezier of value against time whose time handles sit at a third and two thirds: the
// very curve the easing gives, so an eased straight move needs no more than two keys.
test('each easing is the curve two eased keys draw', () => {
  const influence = M.easeInfluence / 100;
  for (const kind of M.easings) {
    const [leave, arrive] = M.easeSlopes[kind];
    for (let s = 0; s <= 1; s += 0.05) {
      const r = 1 - s;
      const time = 3 * r * r * s * influence + 3 * r * s * s * (1 - influence) + s * s * s;
      const value = 3 * r * r * s * leave * influence + 3 * r * s * s * (1 - arrive * influence) + s * s * s;
      assert.ok(Math.abs(M.ease(kind, time) - value) < 1e-12, `${kind} at ${time}`);
    }
  }
});

// The host turns an Orientation between two keys as one rotation about a fixed axis, the short
// way round, in the angles nearest the straight line between the keys.
test('an orientation between two keys turns as one rotation', () => {
  assert.deepEqual(M.orientationBetween([0, 10, 0], [0, 30, 0], 0.5).map((a) => +a.toFixed(9)), [0, 20, 0]);
  assert.deepEqual(M.orientationBetween([0, 170, 0], [0, 190, 0], 0.5).map((a) => +a.toFixed(9)), [0, 180, 0]);
  // A turn about a tilted axis: each step is the same angle about the same axis.
  const a = [20, 30, 10], b = [35, 60, -5];
  const angleBetween = (p, q) => {
    const x = M.axes(p), y = M.axes(q);
    const trace = ['right', 'down', 'forward'].reduce((t, k) => t + x[k][0] * y[k][0] + x[k][1] * y[k][1] + x[k][2] * y[k][2], 0);
    return Math.acos(Math.max(-1, Math.min(1, (trace - 1) / 2)));
  };
  const whole = angleBetween(a, b);
  for (const u of [0.25, 0.5, 0.75]) {
    const at = M.orientationBetween(a, b, u);
    assert.ok(Math.abs(angleBetween(a, at) - u * whole) < 1e-9, `a ${u} share of the turn`);
    assert.ok(Math.abs(angleBetween(at, b) - (1 - u) * whole) < 1e-9, 'and the rest after it');
  }
});

// A camera that looks at its point of interest moves in its real frame: the look-at, then its
// Orientation, and the point goes with it, so its axes after a move are its axes before,
// moved as the move says.
test('a camera looking at its point of interest moves in its real frame', () => {
  const p = [100, 200, -1000], q = [500, -100, 300], o = [3, 5, 7];
  const before = M.cameraAxes(p, o, q);
  const after = M.moveAt('orbitLeft', 1, p, o, 40, 800, 0, q);
  const pivot = p.map((v, i) => v + before.forward[i] * 800);
  const turned = (v) => M.rotateAround(v, [0, 0, 0], before.down, 40);
  const now = M.cameraAxes(after.position, after.orientation, after.pointOfInterest);
  for (const k of ['right', 'down', 'forward'])
    turned(before[k]).forEach((v, i) => assert.ok(Math.abs(now[k][i] - v) < 1e-9, `${k}[${i}]`));
  after.position.forEach((v, i) => assert.ok(Math.abs(v + now.forward[i] * 800 - pivot[i]) < 1e-9, 'facing the pivot'));
  const dolly = M.moveAt('dollyIn', 1, p, o, 250, 800, 0, q);
  dolly.pointOfInterest.forEach((v, i) => assert.ok(Math.abs(v - (q[i] + before.forward[i] * 250)) < 1e-9, 'the point goes along'));
  assert.deepEqual(dolly.orientation.map((a) => +a.toFixed(9)), o, 'and the look is unchanged');
});
