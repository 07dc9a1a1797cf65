// The page's two ways into the plug-in: its routes on the plug-in's port (answered by the
// bridge, never the network) and the host script's functions, run in the host's idle time.
(function (root) {
  'use strict';
  // The build writes the phone server's port here.
  const address = 'http://127.0.0.1:@LMV_PHONE_SERVER_PORT@';
  // A script the host has not answered by then is reported, not waited for forever.
  const scriptTimeoutMs = 20000;
  // A route the plug-in has not answered by then counts as not answered: a host busy with a
  // render or a dialog delivers nothing to the page meanwhile.
  const routeTimeoutMs = 4000;

  // `fetch` and `host()` (the host's script bridge, when the page has one) come from the
  // page, or from a test's fakes; so do the timers.
  function create({ fetch, host, P, setTimer = setTimeout, clearTimer = clearTimeout }) {
    function get(path) {
      let timer;
      const late = new Promise((resolve, reject) => {
        timer = setTimer(() => reject(new Error('The plug-in did not answer.')), routeTimeoutMs);
      });
      const answer = fetch(address + path).then((response) => response.json());
      return Promise.race([answer, late]).finally(() => clearTimer(timer));
    }

    // Runs a host function with arguments passed as data; resolves with the answer object
    // when it says "ok", rejects with the host's error text otherwise. A host busy with a
    // dialog or a render runs the script late, not never: with `onSlow`, the caller hears
    // of the wait and the promise keeps waiting for the answer (a job that was sent is not
    // reported as undone); without it, the wait ends in an error. An answer that cannot be
    // read rejects with `unknown` set: the script ran, what it did is not known.
    function run(name, args, onSlow) {
      let script;
      try {
        script = P.call(name, args);
      } catch (error) {
        return Promise.reject(error);
      }
      return new Promise((resolve, reject) => {
        const bridge = host();
        if (!bridge || typeof bridge.evalScript !== 'function') {
          reject(new Error('The host is not connected to this page.'));
          return;
        }
        const timer = setTimer(() => {
          if (onSlow) onSlow();
          else reject(new Error('The host did not answer. Is a dialog open in it?'));
        }, scriptTimeoutMs);
        bridge.evalScript(script, (text) => {
          clearTimer(timer);
          const answer = P.answer(text);
          if (answer.ok) {
            resolve(answer);
            return;
          }
          const error = new Error(answer.error || 'The host refused.');
          error.unknown = !!answer.unread;
          reject(error);
        });
      });
    }

    return { get: get, run: run };
  }

  const api = { create: create, routeTimeoutMs: routeTimeoutMs, scriptTimeoutMs: scriptTimeoutMs };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  if (typeof window !== 'undefined')
    window.LmvPlugin = create({ fetch: (url) => window.fetch(url), host: () => window.__adobe_cep__,
                                P: window.LmvPage });
})();
