// The connection section's flows and the page's link to the plug-in, driven without a
// browser: the controller against a fake plug-in, and the link against fake fetch, host
// bridge and timers, so time-outs and late answers are exact.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { connectionView, fakePlugin, settle } from './fakes.mjs';

const require = createRequire(import.meta.url);
const P = require('../../ui/js/page_logic.js');
const Connection = require('../../ui/js/connection_controller.js');
const Link = require('../../ui/js/plugin.js');

// A started controller whose first refresh is answered with `server` and `phones`.
async function started({ running = true, phones = [] } = {}) {
  const plugin = fakePlugin();
  const view = connectionView();
  let clock = 0;
  const timers = [];
  const news = { phones: [], recording: [] };
  const connection = Connection.create({
    plugin, view, P,
    news: { phones: (p) => news.phones.push(p), recording: (r) => news.recording.push(r) },
    now: () => clock,
    setTimer: (fn, ms) => timers.push({ fn, at: clock + ms }) - 1,
    clearTimer: (id) => { if (timers[id]) timers[id].fn = null; }
  });
  connection.start();
  plugin.answer('/server?on=1', { ok: true, running: true, port: 8254 });
  plugin.answer('/invert', { pitch: false, pan: true, roll: false });
  plugin.answer('/ips', { ips: ['192.168.1.20'], port: 8254 });
  await settle();
  answerRefresh(plugin, { running, phones });
  await settle();
  // Moves the clock on and runs the timers that came due.
  const advance = (ms) => {
    clock += ms;
    for (const t of timers) if (t.fn && t.at <= clock) {
      const fn = t.fn;
      t.fn = null;
      fn();
    }
  };
  return { plugin, view, connection, news, advance };
}

function answerRefresh(plugin, { running = true, phones = [], recording = false } = {}) {
  plugin.answer('/server', { ok: true, running, port: 8254 });
  plugin.answer('/pairing', { running, code: '0420', devices: [] });
  plugin.answer('/phones', { phones });
  plugin.answer('/recording', { recording });
}

test('the first refresh shows the server, the code, the phones and the addresses', async () => {
  const phone = { name: 'Anna', camera: 'Cam A', allowed: true, framesPerSecond: 30,
                  motionPerSecond: 60, motionAgeMs: 200, framesDropped: 0 };
  const { view, news } = await started({ phones: [phone] });
  assert.equal(view.shown.running, true);
  assert.equal(view.shown.serverState, 'on, port 8254');
  assert.equal(view.shown.code, '0 4 2 0');
  assert.equal(view.shown.addresses, '192.168.1.20:8254');
  assert.deepEqual(view.shown.invert, { pitch: false, pan: true, roll: false });
  assert.deepEqual(view.shown.phones, [P.phoneView(phone)]);
  assert.deepEqual(news.phones, [[phone]], 'the camera tools hear of the phones');
  assert.deepEqual(news.recording, [false]);
  assert.equal(view.shown.online, true);
});

test('Forget asks for a second click; Escape, the window\'s end or the server going off take it back', async () => {
  const cases = [
    ['Escape', ({ connection }) => connection.cancelForget()],
    ['the window ends', ({ advance }) => advance(Connection.forgetWindowMs + 1)],
    ['the server goes off', async ({ plugin, connection }) => {
      connection.tick(false);
      answerRefresh(plugin, { running: false });
      await settle();
    }],
  ];
  for (const [what, takeBack] of cases) {
    const session = await started();
    const { plugin, view, connection } = session;
    connection.forgetClicked();
    assert.deepEqual(view.shown.forget, {
      label: 'Click again to forget', armed: true,
      note: 'Every paired phone must pair again with a new code.' }, what);
    await takeBack(session);
    assert.deepEqual(view.shown.forget, { label: 'Forget phones', armed: false, note: '' }, what);
    connection.forgetClicked();
    assert.equal(view.shown.forget.armed, true, what + ': the next click arms again');
    assert.equal(plugin.count('/pairing?forget=1'), 0, what + ': nothing was forgotten');
  }
});

test('the second click within the window forgets, then the page refreshes', async () => {
  const { plugin, view, connection, advance } = await started();
  connection.forgetClicked();
  advance(Connection.forgetWindowMs - 1);
  connection.forgetClicked();
  assert.equal(view.shown.forget.armed, false);
  plugin.answer('/pairing?forget=1', { running: true, code: '7788', devices: [] });
  await settle();
  assert.equal(view.shown.code, '7 7 8 8');
  assert.ok(plugin.pending('/server'), 'and asks for the rest again');
});

test('the server switch and New code go to the plug-in and show its answer', async () => {
  const { plugin, view, connection } = await started();
  connection.serverSwitched(false);
  plugin.answer('/server?on=0', { ok: true, running: false });
  await settle();
  answerRefresh(plugin, { running: false });
  await settle();
  assert.equal(view.shown.running, false, 'New code and Forget are disabled with it');
  assert.equal(view.shown.serverState, 'off');
  assert.equal(view.shown.status, 'The phone server is off.');

  connection.renewClicked();
  plugin.answer('/pairing?renew=1', { running: true, code: '1357', devices: [] });
  await settle();
  assert.equal(view.shown.code, '1 3 5 7');
  connection.invertChanged({ pitch: true, pan: false, roll: true });
  assert.ok(plugin.pending('/invert?pitch=1&pan=0&roll=1'));
});

test('one refresh at a time, none while hidden, and the page says when the plug-in is silent', async () => {
  const { plugin, view, connection } = await started();
  assert.equal(connection.tick(true), null);
  assert.equal(plugin.count('/server'), 1);
  connection.tick(false);
  connection.tick(false);
  assert.equal(plugin.count('/server'), 2, 'the second tick finds one in flight');
  plugin.fail('/server', 'The plug-in did not answer.');
  await settle();
  assert.equal(view.shown.online, false);
  for (const route of ['/pairing', '/phones', '/recording']) plugin.answer(route, {});
  await settle();
  connection.tick(false);
  answerRefresh(plugin);
  await settle();
  assert.equal(view.shown.online, true, 'and when it is back');
});

// The link's own clock: the time-outs are the link's, so they are tested with fake timers.
function link({ fetch, host }) {
  const timers = new Map();
  let next = 1;
  const api = Link.create({
    fetch, host, P,
    setTimer: (fn, ms) => { timers.set(next, { fn, ms }); return next++; },
    clearTimer: (id) => timers.delete(id)
  });
  const fire = () => {
    for (const [id, t] of [...timers]) {
      timers.delete(id);
      t.fn();
    }
  };
  return { api, timers, fire };
}

test('a route not answered in time is reported, and a late answer changes nothing', async () => {
  let late;
  const { api, timers, fire } = link({
    fetch: () => new Promise((resolve) => { late = resolve; }), host: () => null });
  const asked = api.get('/phones');
  assert.equal([...timers.values()][0].ms, Link.routeTimeoutMs);
  fire();
  await assert.rejects(asked, { message: 'The plug-in did not answer.' });
  late({ json: () => ({ phones: [] }) });
  await settle();

  const answered = link({ fetch: async () => ({ json: async () => ({ ok: true }) }), host: () => null });
  assert.deepEqual(await answered.api.get('/server'), { ok: true });
  assert.equal(answered.timers.size, 0, 'an answer clears its timer');
});

test('a host script: its answer, its error, no bridge, a bad argument, no answer', async () => {
  const scripts = [];
  let reply = '{"ok":true,"time":1}';
  const bridge = { evalScript: (script, done) => { scripts.push(script); if (reply) done(reply); } };
  const { api, timers, fire } = link({ fetch: null, host: () => bridge });
  assert.deepEqual(await api.run('lmvSetTime', [1]), { ok: true, time: 1 });
  assert.equal(scripts[0], 'lmvSetTime(1)');
  assert.equal(timers.size, 0, 'an answer clears its timer');
  reply = '{"ok":false,"error":"Choose a time inside the composition."}';
  await assert.rejects(api.run('lmvSetTime', [99]), { message: 'Choose a time inside the composition.' });
  await assert.rejects(api.run('lmvSetTime', [() => 1]));
  assert.equal(scripts.length, 2, 'a value that is not data is never sent');

  reply = null;  // a host busy with a dialog
  const waiting = api.run('lmvSummary', [[]]);
  assert.equal([...timers.values()].at(-1).ms, Link.scriptTimeoutMs);
  fire();
  await assert.rejects(waiting, { message: 'The host did not answer. Is a dialog open in it?' });

  const none = link({ fetch: null, host: () => undefined });
  await assert.rejects(none.api.run('lmvSummary', [[]]),
                       { message: 'The host is not connected to this page.' });
});
