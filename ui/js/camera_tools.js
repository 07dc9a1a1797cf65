// Camera Moves, Path and Stabilizer on screen: the document's side of the camera tools. The
// flows (what is asked of the host, when, and what the page says after) are the
// controller's (tools_controller.js); this file shows what it is told and hands it the
// user's input. The host does the writing (one undo step per Apply).
(function () {
  'use strict';
  const P = window.LmvPage;
  const charts = window.LmvCharts;
  let el = {};
  const applyState = { enabled: false, busy: { move: false, stabilize: false } };

  function byId(id) {
    return document.getElementById(id);
  }

  function option(value, text) {
    const node = document.createElement('option');
    node.value = value;
    node.textContent = text;
    return node;
  }

  function say(node, text) {
    node.textContent = text;
    node.hidden = !text;
  }

  // An Apply button is usable while there is a camera and its own job is not in flight.
  function showApply() {
    el.moveApply.disabled = !applyState.enabled || applyState.busy.move;
    el.stabilizeApply.disabled = !applyState.enabled || applyState.busy.stabilize;
  }

  const view = {
    fields() {
      return {
        move: el.move.value, amount: el.amount.value, duration: el.duration.value,
        easing: el.easing.value, distance: el.distance.value, tilt: el.tilt.value,
        rangeStart: el.rangeStart.value, rangeEnd: el.rangeEnd.value,
        strength: el.strength.value, tolerance: el.tolerance.value, reduce: el.reduce.checked
      };
    },
    // Each camera by its layer index: two cameras may share a name.
    showCameras(cameras, selected) {
      el.camera.replaceChildren(...cameras.map((c) => option(String(c.index), c.phone ? c.name + ' (phone)' : c.name)));
      if (selected) el.camera.value = String(selected.index);
    },
    showComposition(text) {
      el.comp.textContent = text;
    },
    showNoCamera(none) {
      el.noCamera.hidden = !none;
    },
    setApplyEnabled(enabled) {
      applyState.enabled = enabled;
      showApply();
    },
    setBusy(which, busy) {
      applyState.busy[which] = busy;
      const button = which === 'move' ? el.moveApply : el.stabilizeApply;
      if (busy) button.setAttribute('aria-busy', 'true');
      else button.removeAttribute('aria-busy');
      showApply();
    },
    setRange(start, end) {
      el.rangeStart.value = String(start);
      el.rangeEnd.value = String(end);
    },
    showKeys(text) {
      el.keys.textContent = text;
    },
    showTime(text) {
      el.time.textContent = text;
    },
    say(where, text) {
      say(el[where], text);
    },
    showMovePlan(text) {
      el.movePlan.textContent = text;
    },
    showMoveForm(info, amount) {
      el.amount.value = amount;
      el.amountUnit.textContent = info.unit;
      el.distanceRow.hidden = !info.pivot;
      el.tiltRow.hidden = !info.tilt;
    },
    drawMove(points, move, distance) {
      charts.moveDiagram(el.moveDiagram, window.LmvCameraMath, points, move, distance);
    },
    drawPath(path, frame) {
      return { top: charts.pathView(el.topView, path, 0, 2, 'top', frame),
               side: charts.pathView(el.sideView, path, 2, 1, 'side', frame) };
    },
    // null: nothing to show (the curves are cleared).
    drawCurves(result) {
      if (result) charts.curves(el.curves, result);
      else el.curves.getContext('2d').clearRect(0, 0, el.curves.width, el.curves.height);
    },
    showStrength(text) {
      el.strengthValue.textContent = text;
    },
    showKeyCounts(text) {
      el.keyCounts.textContent = text;
    },
    showTakes(on, hint) {
      el.realtime.checked = on;
      el.realtimeHint.textContent = hint;
    },
    showRecordState(recording) {
      el.recordState.textContent = recording ? 'Recording a take' : 'Not recording';
      el.recordState.classList.toggle('live', recording);
    }
  };

  function start() {
    el = {
      camera: byId('camera'), comp: byId('comp'), keys: byId('camera-keys'),
      noCamera: byId('no-camera'), toolsError: byId('tools-error'), time: byId('current-time'),
      move: byId('move'), amount: byId('amount'), amountUnit: byId('amount-unit'),
      duration: byId('duration'), easing: byId('easing'), distance: byId('distance'),
      distanceRow: byId('distance-row'), tilt: byId('tilt'), tiltRow: byId('tilt-row'),
      moveDiagram: byId('move-diagram'), moveApply: byId('move-apply'),
      moveError: byId('move-error'), moveResult: byId('move-result'),
      movePlan: byId('move-plan'),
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
    const tools = window.LmvToolsController.create({
      plugin: window.LmvPlugin, view: view, P: P, M: window.LmvCameraMath
    });

    el.move.addEventListener('change', tools.moveChosen);
    for (const input of [el.amount, el.duration, el.easing, el.distance, el.tilt])
      input.addEventListener('input', tools.drawMove);
    el.moveApply.addEventListener('click', tools.applyMove);
    el.camera.addEventListener('change', () => tools.cameraChosen(el.camera.value));
    el.pathRefresh.addEventListener('click', tools.loadPath);
    for (const input of [el.rangeStart, el.rangeEnd]) input.addEventListener('change', tools.rangeTyped);
    for (const [canvas, which] of [[el.topView, 'top'], [el.sideView, 'side']]) {
      canvas.addEventListener('click', (event) => {
        const box = event.currentTarget.getBoundingClientRect();
        tools.viewClicked(which, event.clientX - box.left, event.clientY - box.top);
      });
      canvas.addEventListener('keydown', (event) => {
        if (tools.arrowKey(event.key, event.shiftKey)) event.preventDefault();
      });
    }
    for (const input of [el.strength, el.tolerance, el.reduce]) input.addEventListener('input', tools.preview);
    el.stabilizeApply.addEventListener('click', tools.applyStabilizer);
    el.realtime.addEventListener('change', () => tools.realtimeSwitched(el.realtime.checked));
    document.addEventListener('lmv:recording', (event) => tools.recordingChanged(event.detail));
    document.addEventListener('lmv:phones', (event) => tools.phonesChanged(event.detail));
    new ResizeObserver(tools.resized).observe(byId('tools'));

    tools.start();
    setInterval(() => tools.tick(document.hidden), window.LmvToolsController.summaryWhileRecordingMs);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
