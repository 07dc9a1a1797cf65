// Camera Moves, Path and Stabilizer over the host script's functions, and the take timing.
// The host does the writing (one undo step per Apply); the page previews with the same
// shared math. Each section shows the host's errors in its own place.
(function () {
  'use strict';
  const P = window.LmvPage;
  const M = window.LmvCameraMath;
  const plugin = window.LmvPlugin;
  const charts = window.LmvCharts;
  // The host is asked for its cameras at this pace while the page is on screen, and at once
  // when the phones, a take or an Apply change them.
  const summaryMs = 5000;
  // During a take its keys are counted as they come (the path waits for the take's end).
  const summaryWhileRecordingMs = 1000;

  // userCamera: the camera the user chose in the menu (null: follow the phones).
  // applied: the camera and its keys as an Apply left them, while its note is shown.
  // pathStale: the keys changed while a take ran, so the path is read again at its end.
  // userRange: the user typed the path's range (otherwise it is the camera's keyed span).
  const state = { phoneCameras: [], summary: null, path: null, drawn: { top: [], side: [] },
                  recording: false, userCamera: null, applied: null, pathStale: false,
                  userRange: false };
  let el = {};

  function byId(id) {
    return document.getElementById(id);
  }

  function say(node, text) {
    node.textContent = text;
    node.hidden = !text;
  }

  function option(value, text) {
    const node = document.createElement('option');
    node.value = value;
    node.textContent = text;
    return node;
  }

  function selectedCamera() {
    return el.camera.value;
  }

  // --- the composition and its cameras ---

  function keysOf(camera) {
    return camera ? JSON.stringify(camera.keys) : '';
  }

  // An Apply's note holds while its camera keeps the keys it left: another camera, an undo
  // or a take ends it.
  function clearResults() {
    state.applied = null;
    say(el.moveResult, '');
    say(el.stabilizeResult, '');
  }

  function rememberApplied() {
    const cameras = state.summary ? state.summary.cameras || [] : [];
    const camera = cameras.find((c) => c.name === selectedCamera());
    state.applied = camera ? { camera: camera.name, keys: keysOf(camera) } : null;
  }

  function showSummary(summary) {
    state.summary = summary;
    const cameras = summary.cameras || [];
    el.camera.replaceChildren(...cameras.map((c) => option(c.name, c.phone ? c.name + ' (phone)' : c.name)));
    const keep = P.chooseCamera(cameras, state.userCamera);
    if (keep) el.camera.value = keep;
    const shown = cameras.find((c) => c.name === selectedCamera());
    if (state.applied && (!shown || shown.name !== state.applied.camera ||
                          keysOf(shown) !== state.applied.keys))
      clearResults();
    el.comp.textContent = summary.name + ' · ' + summary.fps + ' fps · ' +
                          summary.duration.toFixed(2) + ' s';
    el.noCamera.hidden = cameras.length > 0;
    for (const button of [el.moveApply, el.stabilizeApply]) button.disabled = !cameras.length;
    const camera = cameras.find((c) => c.name === selectedCamera());
    if (!state.userRange) {
      // The tools work on the camera's keys: its keyed span, or the whole composition for a
      // camera without keys.
      const span = P.defaultRange(camera, summary.duration);
      el.rangeStart.value = String(span[0]);
      el.rangeEnd.value = String(span[1]);
    }
    el.keys.textContent = camera ? 'Keys: position ' + camera.keys.position + ', orientation ' +
                                   camera.keys.orientation : '';
    markTime(summary.time);
  }

  // At most one summary in flight; a caller that comes meanwhile gets the next one, asked
  // once the current one is answered.
  let summaryRunning = null, summaryNext = null;

  function loadSummary() {
    if (!summaryRunning) {
      summaryRunning = askSummary().finally(() => {
        summaryRunning = null;
      });
      return summaryRunning;
    }
    if (!summaryNext) summaryNext = summaryRunning.then(() => {
      summaryNext = null;
      return loadSummary();
    });
    return summaryNext;
  }

  function askSummary() {
    return plugin.run('lmvSummary', [state.phoneCameras]).then((summary) => {
      say(el.toolsError, '');
      const before = state.summary && JSON.stringify(state.summary.cameras);
      showSummary(summary);
      const changed = !state.path || state.pathStale || before !== JSON.stringify(summary.cameras);
      if (changed && state.recording) {
        state.pathStale = true;  // a take's path is read once, at its end
        return null;
      }
      state.pathStale = false;
      if (changed) return loadPath();
      return null;
    }, (error) => {
      // No composition (or no answer): nothing to work on until the next summary.
      say(el.toolsError, error.message);
      state.summary = null;
      state.path = null;
      el.camera.replaceChildren();
      el.comp.textContent = '';
      el.keys.textContent = '';
      for (const button of [el.moveApply, el.stabilizeApply]) button.disabled = true;
      drawPath();
    });
  }

  // --- moves ---

  function moveFields() {
    const info = P.moveInfo(el.move.value);
    return P.readNumbers([
      ['amount', 'Amount', el.amount.value],
      ['duration', 'Duration', el.duration.value],
      ['distance', 'Turn distance', info.pivot ? el.distance.value : '1000'],
      ['tilt', 'Tilt', info.tilt ? el.tilt.value : '0']
    ]);
  }

  function showMoveForm() {
    const info = P.moveInfo(el.move.value);
    el.amountUnit.textContent = info.unit;
    el.distanceRow.hidden = !info.pivot;
    el.tiltRow.hidden = !info.tilt;
    drawMove();
  }

  function drawMove() {
    let fields;
    try {
      fields = moveFields();
    } catch (error) {
      return;  // the diagram waits for numbers; Apply says what is wrong
    }
    const points = P.moveDiagram(M, el.move.value, el.easing.value, fields.amount,
                                 fields.distance, fields.tilt);
    charts.moveDiagram(el.moveDiagram, M, points, el.move.value, fields.distance);
  }

  function applyMove() {
    say(el.moveError, '');
    say(el.moveResult, '');
    let fields;
    try {
      fields = moveFields();
    } catch (error) {
      say(el.moveError, error.message);
      return;
    }
    busy(el.moveApply, plugin.run('lmvMove', [selectedCamera(), el.move.value, fields.amount,
                                              fields.duration, el.easing.value, fields.distance,
                                              fields.tilt])
      .then((answer) => {
        clearResults();
        say(el.moveResult, P.moveInfo(answer.move).label + ': ' + answer.keys + ' keys from ' +
                           answer.start.toFixed(2) + ' s to ' + answer.end.toFixed(2) + ' s.');
        return loadSummary().then(rememberApplied);  // new keys: the path follows
      }, (error) => say(el.moveError, error.message)));
  }

  // --- path ---

  function range() {
    return P.readNumbers([['start', 'From', el.rangeStart.value], ['end', 'To', el.rangeEnd.value]]);
  }

  function loadPath() {
    if (!selectedCamera()) return Promise.resolve();
    let span;
    try {
      span = range();
    } catch (error) {
      say(el.pathError, error.message);
      return Promise.resolve();
    }
    return plugin.run('lmvPath', [selectedCamera(), span.start, span.end]).then((path) => {
      say(el.pathError, '');
      state.path = path;
      drawPath();
      preview();
    }, (error) => {
      state.path = null;
      drawPath();
      say(el.pathError, error.message);
    });
  }

  function drawPath() {
    const path = state.path;
    const frame = path ? P.frameAt(path, state.summary ? state.summary.time : path.time) : -1;
    state.drawn.top = charts.pathView(el.topView, path, 0, 2, 'top', frame);
    state.drawn.side = charts.pathView(el.sideView, path, 2, 1, 'side', frame);
  }

  function markTime(time) {
    if (state.summary) state.summary.time = time;
    el.time.textContent = typeof time === 'number' ? 'Current time ' + time.toFixed(2) + ' s' : '';
    if (state.path) drawPath();
  }

  function onViewClick(event, which) {
    if (!state.path) return;
    const box = event.currentTarget.getBoundingClientRect();
    const frame = P.nearestFrame(state.drawn[which], event.clientX - box.left, event.clientY - box.top);
    if (frame < 0) return;
    plugin.run('lmvSetTime', [P.timeOfFrame(state.path, frame)])
      .then((answer) => markTime(answer.time), (error) => say(el.pathError, error.message));
  }

  // The keyboard's way along the path: a focused view steps the time a frame (Shift: ten).
  function onViewKey(event) {
    if (!state.path || (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight')) return;
    event.preventDefault();
    const now = P.frameAt(state.path, state.summary ? state.summary.time : state.path.time);
    const step = (event.key === 'ArrowRight' ? 1 : -1) * (event.shiftKey ? 10 : 1);
    const last = state.path.position.length - 1;
    const frame = Math.min(last, Math.max(0, (now < 0 ? 0 : now) + step));
    plugin.run('lmvSetTime', [P.timeOfFrame(state.path, frame)])
      .then((answer) => markTime(answer.time), (error) => say(el.pathError, error.message));
  }

  // --- stabilizer ---

  function stabilizerFields() {
    return P.readNumbers([['strength', 'Strength', el.strength.value],
                          ['tolerance', 'Tolerance', el.tolerance.value]]);
  }

  function preview() {
    el.strengthValue.textContent = Math.round(Number(el.strength.value) * 100) + ' %';
    const path = state.path;
    if (!path || path.position.length < 3) {
      el.keyCounts.textContent = 'Choose a range of three frames or more.';
      return;
    }
    let fields;
    try {
      fields = stabilizerFields();
    } catch (error) {
      el.keyCounts.textContent = error.message;
      return;
    }
    const result = P.stabilizerPreview(M, path, fields.strength, fields.tolerance, el.reduce.checked);
    charts.curves(el.curves, result);
    el.keyCounts.textContent = 'Keys in the range: ' + result.keysBefore + ' now, ' +
                               result.keysAfter + ' after Apply';
  }

  function applyStabilizer() {
    say(el.stabilizeError, '');
    say(el.stabilizeResult, '');
    let fields, span;
    try {
      fields = stabilizerFields();
      span = range();
    } catch (error) {
      say(el.stabilizeError, error.message);
      return;
    }
    busy(el.stabilizeApply, plugin.run('lmvStabilize', [selectedCamera(), span.start, span.end,
                                                        fields.strength, fields.tolerance,
                                                        el.reduce.checked])
      .then((answer) => {
        clearResults();
        say(el.stabilizeResult, 'Stabilized ' + answer.frames + ' frames: position keys ' +
                                answer.keysBefore.position + ' → ' + answer.keysAfter.position +
                                ', orientation keys ' + answer.keysBefore.orientation + ' → ' +
                                answer.keysAfter.orientation + '.');
        return loadSummary().then(rememberApplied);  // new keys: the path follows
      }, (error) => say(el.stabilizeError, error.message)));
  }

  // --- take timing ---

  function showTakes(takes) {
    el.realtime.checked = !!takes.realtime;
    el.realtimeHint.textContent = P.realtimeHint(!!takes.realtime);
  }

  function showRecording(recording) {
    const ended = state.recording && !recording;
    state.recording = recording;
    el.recordState.textContent = recording ? 'Recording a take' : 'Not recording';
    el.recordState.classList.toggle('live', recording);
    if (ended) {
      // The take just written is on a phone's camera: the menu follows it, and its keys
      // bring the path.
      state.userCamera = null;
      state.userRange = false;
      state.pathStale = true;
      loadSummary();
    }
  }

  // One Apply at a time: the button waits for the host's answer.
  function busy(button, promise) {
    button.disabled = true;
    button.setAttribute('aria-busy', 'true');
    promise.finally(() => {
      button.disabled = false;
      button.removeAttribute('aria-busy');
    });
  }

  function start() {
    el = {
      camera: byId('camera'), comp: byId('comp'), keys: byId('camera-keys'),
      noCamera: byId('no-camera'), toolsError: byId('tools-error'), time: byId('current-time'),
      move: byId('move'), amount: byId('amount'), amountUnit: byId('amount-unit'),
      duration: byId('duration'), easing: byId('easing'), distance: byId('distance'),
      distanceRow: byId('distance-row'), tilt: byId('tilt'), tiltRow: byId('tilt-row'),
      moveDiagram: byId('move-diagram'), moveApply: byId('move-apply'),
      moveError: byId('move-error'), moveResult: byId('move-result'),
      rangeStart: byId('range-start'), rangeEnd: byId('range-end'), pathRefresh: byId('path-refresh'),
      topView: byId('top-view'), sideView: byId('side-view'), pathError: byId('path-error'),
      strength: byId('strength'), strengthValue: byId('strength-value'),
      tolerance: byId('tolerance'), reduce: byId('reduce'), curves: byId('curves'),
      keyCounts: byId('key-counts'), stabilizeApply: byId('stabilize-apply'),
      stabilizeError: byId('stabilize-error'), stabilizeResult: byId('stabilize-result'),
      realtime: byId('realtime'), realtimeHint: byId('realtime-hint'),
      recordState: byId('record-state')
    };
    el.move.replaceChildren(...P.moves.map((m) => option(m.id, m.label)));
    el.easing.replaceChildren(...P.easings.map((e) => option(e.id, e.label)));
    el.move.addEventListener('change', () => {
      el.amount.value = String(P.moveInfo(el.move.value).amount);
      showMoveForm();
    });
    for (const input of [el.amount, el.duration, el.easing, el.distance, el.tilt])
      input.addEventListener('input', drawMove);
    el.moveApply.addEventListener('click', applyMove);
    el.camera.addEventListener('change', () => {
      state.userCamera = el.camera.value;
      state.userRange = false;
      clearResults();
      if (state.summary) showSummary(state.summary);
      loadPath();
    });
    el.pathRefresh.addEventListener('click', loadPath);
    for (const input of [el.rangeStart, el.rangeEnd])
      input.addEventListener('change', () => {
        state.userRange = true;
        loadPath();
      });
    el.topView.addEventListener('click', (event) => onViewClick(event, 'top'));
    el.sideView.addEventListener('click', (event) => onViewClick(event, 'side'));
    for (const view of [el.topView, el.sideView]) view.addEventListener('keydown', onViewKey);
    for (const input of [el.strength, el.tolerance, el.reduce]) input.addEventListener('input', preview);
    el.stabilizeApply.addEventListener('click', applyStabilizer);
    el.realtime.addEventListener('change', () => {
      plugin.get('/takes?realtime=' + (el.realtime.checked ? 1 : 0)).then(showTakes);
    });
    document.addEventListener('lmv:recording', (event) => showRecording(event.detail));
    document.addEventListener('lmv:phones', (event) => {
      const cameras = P.phoneCameras(event.detail);
      if (JSON.stringify(cameras) === JSON.stringify(state.phoneCameras)) return;
      state.phoneCameras = cameras;
      loadSummary();
    });
    // Redrawn at the panel's new width.
    new ResizeObserver(() => {
      drawMove();
      drawPath();
      preview();
    }).observe(byId('tools'));

    el.amount.value = String(P.moveInfo(el.move.value).amount);
    showMoveForm();
    plugin.get('/takes').then(showTakes, () => {});
    loadSummary();
    let lastSummary = 0;
    setInterval(() => {
      const every = state.recording ? summaryWhileRecordingMs : summaryMs;
      if (document.hidden || summaryRunning || Date.now() - lastSummary < every) return;
      lastSummary = Date.now();
      loadSummary();
    }, summaryWhileRecordingMs);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
