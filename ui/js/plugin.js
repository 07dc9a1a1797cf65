// The page's two ways into the plug-in: its routes on the plug-in's port (answered by the
// bridge, never the network) and the host script's functions, run in the host's idle time.
(function (root) {
  'use strict';
  const address = 'http://127.0.0.1:8254';
  // A script the host has not answered by then is reported, not waited for forever.
  const scriptTimeoutMs = 20000;

  // A route the plug-in has not answered by then counts as not answered: a host busy with a
  // render or a dialog delivers nothing to the page meanwhile.
  const routeTimeoutMs = 4000;

  function get(path) {
    let timer;
    const late = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('The plug-in did not answer.')), routeTimeoutMs);
    });
    const answer = fetch(address + path).then((response) => response.json());
    return Promise.race([answer, late]).finally(() => clearTimeout(timer));
  }

  // Runs a host function with arguments passed as data; resolves with the answer object
  // when it says "ok", rejects with the host's error text otherwise.
  function run(name, args) {
    const P = root.LmvPage;
    let script;
    try {
      script = P.call(name, args);
    } catch (error) {
      return Promise.reject(error);
    }
    return new Promise((resolve, reject) => {
      const host = root.__adobe_cep__;
      if (!host || typeof host.evalScript !== 'function') {
        reject(new Error('The host is not connected to this page.'));
        return;
      }
      const timer = setTimeout(
        () => reject(new Error('The host did not answer. Is a dialog open in it?')),
        scriptTimeoutMs);
      host.evalScript(script, (text) => {
        clearTimeout(timer);
        const answer = P.answer(text);
        if (answer.ok) resolve(answer);
        else reject(new Error(answer.error || 'The host refused.'));
      });
    });
  }

  root.LmvPlugin = { get: get, run: run };
})(window);
