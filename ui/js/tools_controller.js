// The camera tools' flows, apart from the document: which camera the tools work on, when the
// host is asked for its summary and the camera's path, what Apply sends and what the page
// says after, the arrow keys along the path, and the take timing. The view (camera_tools.js
// in the page, a fake under Node's test runner) shows what it is told and reports the user's
// input; `plugin` is the page's way into the plug-in (plugin.js, or a fake plug-in).
//
// The view's side: fields() gives the form's texts and switches; the show*/say/draw*/set*
// calls below put things on screen. Everything runs on the page's one thread.
(function (root) {
  'use strict';
  // The host is asked for its cameras at this pace while the page is on screen, and at once
  // when the phones, a take or an Apply change them.
  const summaryMs = 5000;
  // During a take its keys are counted as they come (the path waits for the take's end).
  const summaryWhileRecordingMs = 1000;

  const texts = {
    hostBusy: 'The host is busy (a dialog or a render?): the tools wait for it.',
    jobWaiting: 'Sent to the host, which has not answered yet: a dialog or a render may hold ' +
                'it. Apply waits for its answer.',
    answerLost: 'The host made the change, but its answer was lost: the camera\'s keys changed.',
    nothingDone: ' The camera\'s keys did not change.',
    noPreview: (frames) => 'The range holds ' + frames + ' frames, too many to preview here; ' +
                           'Apply works on all of them.'
  };

  function create({ plugin, view, P, M, now = Date.now }) {
    // userCamera: the camera the user chose in the menu (null: follow the phones).
    // selected: the camera the tools work on now (its summary entry), or null.
    // applied: the camera and its keys as an Apply left them, while its note is shown.
    // pathStale: the keys changed while a take ran, so the path is read again at its end.
    // userRange: the user typed the path's range (otherwise it is the camera's keyed span).
    // job: the Apply sent to the host and not yet answered: its camera and keys before.
    // realtime: the take timing the plug-in last reported; takeTiming: the one the running
    // take began with (null with no take).
    // cameraRefs: the plug-in's index of the cameras, for the next summary to read;
    // cameraIndexSettled: it was complete and unchanged when last asked.
    const state = { phoneCameras: [], summary: null, path: null, recording: false,
                    userCamera: null, selected: null, applied: null, pathStale: false,
                    userRange: false, lastSummary: 0, job: null, realtime: false,
                    takeTiming: null, cameraRefs: null, cameraIndexSettled: false };
    let drawn = { top: [], side: [] };

    function cameras() {
      return state.summary ? state.summary.cameras || [] : [];
    }

    function shownCamera() {
      return cameras().find((c) => P.sameCamera(c, state.selected));
    }

    // --- the composition and its cameras ---

    function keysOf(camera) {
      return camera ? JSON.stringify(camera.keys) : '';
    }

    // An Apply's note holds while its camera keeps the keys it left: another camera, an undo
    // or a take ends it.
    function clearResults() {
      state.applied = null;
      view.say('moveResult', '');
      view.say('stabilizeResult', '');
    }

    function rememberApplied() {
      const camera = shownCamera();
      state.applied = camera ? { camera: camera, keys: keysOf(camera) } : null;
    }

    function showSummary(summary) {
      state.summary = summary;
      const list = summary.cameras || [];
      state.selected = P.chooseCamera(list, state.userCamera);
      view.showCameras(list, state.selected);
      const camera = shownCamera();
      if (state.applied && (!camera || !P.sameCamera(camera, state.applied.camera) ||
                            keysOf(camera) !== state.applied.keys))
        clearResults();
      view.showComposition(summary.name + ' · ' + summary.fps + ' fps · ' +
                           summary.duration.toFixed(2) + ' s');
      view.showNoCamera(list.length === 0);
      showApply();
      if (!state.userRange) {
        // The tools work on the camera's keys: its keyed span, or the whole composition for a
        // camera without keys.
        const span = P.defaultRange(camera, summary.duration);
        view.setRange(span[0], span[1]);
      }
      view.showKeys(P.keysText(camera));
      markTime(summary.time);
    }

    // At most one summary in flight; a caller that comes meanwhile gets the next one, asked
    // once the current one is answered.
    let summaryRunning = null, summaryNext = null;

    function loadSummary() {
      if (!summaryRunning) {
        state.lastSummary = now();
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

    // The plug-in's index of the composition's cameras ([layer index, name] pairs): the host
    // then reads those layers, not every layer of a large composition. The first summary
    // waits for it; each later one uses the index asked beside the one before. A changed or
    // unfinished index brings the next summary within a second. Without an index (a plug-in
    // that cannot give one) the host looks at every layer.
    function askCameraIndex() {
      return plugin.get('/cameras').then((index) => {
        if (!index || !Array.isArray(index.cameras)) return;
        const changed = state.cameraRefs !== null &&
                        JSON.stringify(index.cameras) !== JSON.stringify(state.cameraRefs);
        state.cameraRefs = index.cameras;
        state.cameraIndexSettled = !!index.complete && !changed;
      }, () => {});
    }

    function askSummary() {
      const index = askCameraIndex();
      return state.cameraRefs === null ? index.then(runSummary) : runSummary();
    }

    function runSummary() {
      return plugin.run('lmvSummary', [state.phoneCameras, state.cameraRefs],
                        () => view.say('toolsError', texts.hostBusy)).then((summary) => {
        view.say('toolsError', '');
        const before = state.summary && JSON.stringify(state.summary.cameras);
        showSummary(summary);
        const changed = !state.path || state.pathStale ||
                        before !== JSON.stringify(summary.cameras);
        if (changed && state.recording) {
          state.pathStale = true;  // a take's path is read once, at its end
          return null;
        }
        state.pathStale = false;
        return changed ? loadPath() : null;
      }, (error) => {
        // No composition (or no answer): nothing to work on until the next summary.
        view.say('toolsError', error.message);
        state.summary = null;
        state.path = null;
        state.selected = null;
        view.showCameras([], null);
        view.showMovePlan('');
        view.showComposition('');
        view.showKeys('');
        view.setApplyEnabled(false);
        drawPath();
      });
    }

    // The page's timer, once a second: the summary at its pace, never while the panel is
    // hidden or while one is in flight.
    function tick(hidden) {
      const soon = state.recording || !state.cameraIndexSettled;
      const every = soon ? summaryWhileRecordingMs : summaryMs;
      if (hidden || summaryRunning || now() - state.lastSummary < every) return null;
      return loadSummary();
    }

    // --- moves ---

    function moveFields() {
      const f = view.fields();
      const info = P.moveInfo(f.move);
      return P.readNumbers([
        ['amount', 'Amount', f.amount],
        ['duration', 'Duration', f.duration],
        ['distance', 'Turn distance', info.pivot ? f.distance : '1000'],
        ['tilt', 'Tilt', info.tilt ? f.tilt : '0']
      ]);
    }

    // A new move in the menu starts from its own amount.
    function moveChosen() {
      const info = P.moveInfo(view.fields().move);
      view.showMoveForm(info, String(info.amount));
      drawMove();
    }

    function drawMove() {
      let fields;
      try {
        fields = moveFields();
      } catch (error) {
        return;  // the diagram waits for numbers; Apply says what is wrong
      }
      const f = view.fields();
      view.drawMove(P.moveDiagram(M, f.move, f.easing, fields.amount, fields.distance, fields.tilt),
                    f.move, fields.distance);
    }

    function applyMove() {
      if (!state.selected) return Promise.resolve();
      view.say('moveError', '');
      view.say('moveResult', '');
      let fields;
      try {
        fields = moveFields();
      } catch (error) {
        view.say('moveError', error.message);
        return Promise.resolve();
      }
      const f = view.fields();
      return sendJob('move', 'lmvMove', [P.cameraRef(state.selected), f.move, fields.amount,
                                         fields.duration, f.easing, fields.distance, fields.tilt],
                     (answer) => P.moveInfo(answer.move).label + ': ' + answer.keys +
                                 ' keys from ' + answer.start.toFixed(2) + ' s to ' +
                                 answer.end.toFixed(2) + ' s.' +
                                 (answer.added ? ' Added to the camera\'s animation; ' +
                                  answer.shifted + ' keys after it moved with its end.' : ''));
    }

    // --- path ---

    function range() {
      const f = view.fields();
      return P.readNumbers([['start', 'From', f.rangeStart], ['end', 'To', f.rangeEnd]]);
    }

    function loadPath() {
      if (!state.selected) return Promise.resolve();
      let span;
      try {
        span = range();
      } catch (error) {
        view.say('pathError', error.message);
        return Promise.resolve();
      }
      const asked = [P.cameraRef(state.selected), span.start, span.end];
      return plugin.run('lmvPath', asked).then((path) => {
        view.say('pathError', '');
        state.path = path;
        drawPath();
        preview();
      }, (error) => {
        state.path = null;
        drawPath();
        view.say('pathError', error.message);
      });
    }

    function drawPath() {
      const path = state.path;
      const frame = path ? P.frameAt(path, state.summary ? state.summary.time : path.time) : -1;
      drawn = view.drawPath(path, frame) || { top: [], side: [] };
    }

    function markTime(time) {
      if (state.summary) state.summary.time = time;
      view.showMovePlan(P.movePlan(shownCamera(), time));
      view.showTime(typeof time === 'number' ? 'Current time ' + time.toFixed(2) + ' s' : '');
      if (state.path) drawPath();
    }

    function setFrame(frame) {
      return plugin.run('lmvSetTime', [P.timeOfFrame(state.path, frame)])
        .then((answer) => markTime(answer.time), (error) => view.say('pathError', error.message));
    }

    // A click at (x, y) in the view `which` ('top' or 'side') moves the time to the frame
    // drawn nearest to it.
    function viewClicked(which, x, y) {
      if (!state.path) return null;
      const frame = P.nearestFrame(drawn[which], x, y);
      return frame < 0 ? null : setFrame(frame);
    }

    // The keyboard's way along the path: a focused view steps the time a frame (Shift: ten),
    // never past the path's ends. True when the key was the path's.
    function arrowKey(key, shift) {
      if (!state.path || (key !== 'ArrowLeft' && key !== 'ArrowRight')) return false;
      const current = P.frameAt(state.path, state.summary ? state.summary.time : state.path.time);
      const step = (key === 'ArrowRight' ? 1 : -1) * (shift ? 10 : 1);
      const last = state.path.position.length - 1;
      setFrame(Math.min(last, Math.max(0, (current < 0 ? 0 : current) + step)));
      return true;
    }

    // `index`: the chosen camera's layer index, as the menu holds it.
    function cameraChosen(index) {
      const camera = cameras().find((c) => String(c.index) === String(index));
      state.userCamera = camera ? { index: camera.index, name: camera.name } : null;
      state.userRange = false;
      clearResults();
      if (state.summary) showSummary(state.summary);
      return loadPath();
    }

    function rangeTyped() {
      state.userRange = true;
      return loadPath();
    }

    // --- stabilizer ---

    function stabilizerFields() {
      const f = view.fields();
      return P.readNumbers([['strength', 'Strength', f.strength],
                            ['tolerance', 'Tolerance', f.tolerance]]);
    }

    function preview() {
      const f = view.fields();
      view.showStrength(Math.round(Number(f.strength) * 100) + ' %');
      const path = state.path;
      if (!path || path.position.length < 3) {
        view.showKeyCounts('Choose a range of three frames or more.');
        return;
      }
      if (path.step > 1) {
        // Only every few frames are here: a preview would not be what Apply writes.
        view.drawCurves(null);
        view.showKeyCounts(texts.noPreview(path.frames));
        return;
      }
      let fields;
      try {
        fields = stabilizerFields();
      } catch (error) {
        view.showKeyCounts(error.message);
        return;
      }
      const result = P.stabilizerPreview(M, path, fields.strength, fields.tolerance, f.reduce);
      view.drawCurves(result);
      view.showKeyCounts('Keys in the range: ' + result.keysBefore + ' now, ' +
                         result.keysAfter + ' after Apply');
    }

    function applyStabilizer() {
      if (!state.selected) return Promise.resolve();
      view.say('stabilizeError', '');
      view.say('stabilizeResult', '');
      let fields, span;
      try {
        fields = stabilizerFields();
        span = range();
      } catch (error) {
        view.say('stabilizeError', error.message);
        return Promise.resolve();
      }
      return sendJob('stabilize', 'lmvStabilize', [P.cameraRef(state.selected), span.start,
                                                   span.end, fields.strength, fields.tolerance,
                                                   view.fields().reduce],
                     (answer) => 'Stabilized ' + answer.frames + ' frames: position keys ' +
                                 answer.keysBefore.position + ' → ' + answer.keysAfter.position +
                                 ', orientation keys ' + answer.keysBefore.orientation + ' → ' +
                                 answer.keysAfter.orientation + '.');
    }

    // --- jobs: what an Apply sends ---

    // An Apply is possible while there is a camera and no job is out: the host runs jobs in
    // turn, and a job sent to a busy host still runs once it is free.
    function showApply() {
      view.setApplyEnabled(cameras().length > 0 && !state.job);
    }

    // Sends one Apply and says what came of it: its answer; the host's refusal; or, when its
    // answer cannot be read, what a fresh read of its camera's keys tells.
    function sendJob(which, name, args, describe) {
      const result = which + 'Result', failure = which + 'Error';
      if (state.job) return Promise.resolve();  // one job at a time
      state.job = { camera: state.selected, keys: keysOf(shownCamera()) };
      showApply();
      view.setBusy(which, true);
      return plugin.run(name, args, () => view.say(result, texts.jobWaiting))
        .then((answer) => {
          clearResults();
          view.say(result, describe(answer));
          return loadSummary().then(rememberApplied);  // new keys: the path follows
        }, (error) => {
          view.say(result, '');
          if (!error.unknown) {
            // A refusal may come of a change the page has not seen (a camera moved).
            view.say(failure, error.message);
            return loadSummary();
          }
          const job = state.job;
          return loadSummary().then(() => {
            const now = cameras().find((c) => P.sameCamera(c, job.camera));
            if (now && keysOf(now) !== job.keys) {
              view.say(result, texts.answerLost);
              rememberApplied();
            } else {
              view.say(failure, error.message + texts.nothingDone);
            }
          });
        })
        .finally(() => {
          state.job = null;
          view.setBusy(which, false);
          showApply();
        });
    }

    // --- take timing and the plug-in's news ---

    function showTakes(takes) {
      state.realtime = !!takes.realtime;
      showTakesHint();
    }

    function showTakesHint() {
      const switched = state.takeTiming !== null && state.takeTiming !== state.realtime;
      view.showTakes(state.realtime, P.realtimeHint(state.realtime, switched));
    }

    function realtimeSwitched(on) {
      return plugin.get('/takes?realtime=' + (on ? 1 : 0)).then(showTakes, () => {});
    }

    function recordingChanged(recording) {
      const ended = state.recording && !recording;
      if (recording && !state.recording) state.takeTiming = state.realtime;
      state.recording = recording;
      view.showRecordState(recording);
      if (!ended) return null;
      const switched = state.takeTiming !== state.realtime;
      state.takeTiming = null;
      if (switched) showTakesHint();
      // The take just written is on a phone's camera: the menu follows it, and its keys
      // bring the path.
      state.userCamera = null;
      state.userRange = false;
      state.pathStale = true;
      return loadSummary();
    }

    function phonesChanged(phones) {
      const list = P.phoneCameras(phones);
      if (JSON.stringify(list) === JSON.stringify(state.phoneCameras)) return null;
      state.phoneCameras = list;
      return loadSummary();
    }

    // Redrawn at the panel's new width.
    function resized() {
      drawMove();
      drawPath();
      preview();
    }

    function start() {
      moveChosen();
      plugin.get('/takes').then(showTakes, () => {});
      return loadSummary();
    }

    return {
      start, tick, moveChosen, drawMove, applyMove, loadPath, viewClicked, arrowKey,
      cameraChosen, rangeTyped, preview, applyStabilizer, realtimeSwitched, recordingChanged,
      phonesChanged, resized,
      selectedCamera: () => (state.selected ? state.selected.name : '')
    };
  }

  root.LmvToolsController = { create: create, summaryMs: summaryMs, texts: texts,
                              summaryWhileRecordingMs: summaryWhileRecordingMs };
  if (typeof module !== 'undefined' && module.exports) module.exports = root.LmvToolsController;
})(typeof window !== 'undefined' ? window : globalThis);
