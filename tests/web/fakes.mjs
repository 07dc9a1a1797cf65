// Fakes for driving the page's controllers without a browser: a plug-in whose answers the
// test gives one by one, and views that keep what they were told.

// A plug-in that holds every request until the test answers it. `get` and `run` requests
// are kept in order; `answer(what, value)` resolves the oldest open one for `what` (a route's
// path with its query, or a host function's name), `fail(what, message)` rejects it.
export function fakePlugin() {
  const open = [];
  const calls = [];
  function hold(kind, what, args, onSlow) {
    calls.push({ kind, what, args });
    return new Promise((resolve, reject) => open.push({ kind, what, args, onSlow, resolve, reject }));
  }
  function take(match) {
    const i = open.findIndex((r) => r.what === match);
    if (i < 0) throw new Error('no open request for ' + match + '; open: ' +
                               open.map((r) => r.what).join(', '));
    return open.splice(i, 1)[0];
  }
  return {
    calls,
    open,
    get: (path) => hold('get', path),
    run: (name, args, onSlow) => hold('run', name, args, onSlow),
    answer(match, value) {
      const request = take(match);
      request.resolve(value);
      return request;
    },
    // `unknown`: the answer could not be read (the script ran; what it did is not known).
    fail(match, message, unknown = false) {
      const request = take(match);
      const error = new Error(message);
      error.unknown = unknown;
      request.reject(error);
      return request;
    },
    // The host's time to answer passes: the waiting caller hears of it, the request stays.
    slow(match) {
      const request = open.find((r) => r.what === match);
      if (!request || !request.onSlow) throw new Error('no request that waits for ' + match);
      request.onSlow();
    },
    // How many of the calls so far match.
    count: (match) => calls.filter((c) => c.what === match).length,
    pending: (match) => open.some((r) => r.what === match)
  };
}

// Lets every promise callback that is ready run.
export async function settle() {
  for (let i = 0; i < 20; ++i) await Promise.resolve();
  await new Promise((resolve) => setImmediate(resolve));
}

// A view that records its state as the page would show it.
export function toolsView(fields = {}) {
  const shown = {
    cameras: [], selected: '', composition: '', noCamera: false, applyEnabled: false,
    busy: { move: false, stabilize: false }, keys: '', time: '', texts: {}, keyCounts: '',
    strength: '', takes: null, recording: false, paths: [], curves: 0, moves: 0
  };
  const form = Object.assign({
    move: 'dollyIn', amount: '500', duration: '2', easing: 'linear', distance: '1000', tilt: '0',
    rangeStart: '0', rangeEnd: '10', strength: '0.5', tolerance: '0', reduce: false
  }, fields);
  const view = {
    shown,
    form,
    fields: () => Object.assign({}, form),
    showCameras(cameras, selected) {
      shown.cameras = cameras.map((c) => c.name);
      shown.selected = selected ? selected.name : '';
    },
    showComposition: (text) => { shown.composition = text; },
    showMovePlan: (text) => { shown.movePlan = text; },
    showNoCamera: (none) => { shown.noCamera = none; },
    setApplyEnabled: (on) => { shown.applyEnabled = on; },
    setBusy: (which, on) => { shown.busy[which] = on; },
    setRange(start, end) {
      form.rangeStart = String(start);
      form.rangeEnd = String(end);
    },
    showKeys: (text) => { shown.keys = text; },
    showTime: (text) => { shown.time = text; },
    say: (where, text) => { shown.texts[where] = text; },
    showMoveForm: (info, amount) => { form.amount = amount; },
    drawMove: () => { shown.moves++; },
    // Frames drawn at x = 10 * frame, so a click finds its frame.
    drawPath(path, frame) {
      shown.paths.push({ path, frame });
      const points = path ? path.position.map((_, i) => [10 * i, 0]) : [];
      return { top: points, side: points };
    },
    drawCurves: () => { shown.curves++; },
    showStrength: (text) => { shown.strength = text; },
    showKeyCounts: (text) => { shown.keyCounts = text; },
    showTakes: (on, hint) => { shown.takes = { on, hint }; },
    showRecordState: (on) => { shown.recording = on; }
  };
  return view;
}

export function connectionView() {
  const shown = { code: '', status: '', running: null, serverState: '', phones: [], invert: null,
                  addresses: '', online: null,
                  forget: { label: 'Forget phones', armed: false, note: '' } };
  return {
    shown,
    showPairing(code, status) {
      shown.code = code;
      shown.status = status;
    },
    showServer(running, text) {
      shown.running = running;
      shown.serverState = text;
    },
    showPhones: (views) => { shown.phones = views; },
    showInvert: (flags) => { shown.invert = flags; },
    showAddresses: (text) => { shown.addresses = text; },
    showOnline: (ok) => { shown.online = ok; },
    showForget(label, armed, note) {
      shown.forget = { label, armed, note };
    }
  };
}
