// The connection section: the phone server's switch, the pairing code and its status, and New
// code. Everything comes from the plug-in through the bridge's routes on its port; the page
// asks again on a light timer and says so when the plug-in stops answering.
(function () {
  'use strict';
  var plugin = 'http://127.0.0.1:8254';
  var refreshMs = 2000;
  var elements = {};

  function get(path) {
    return fetch(plugin + path).then(function (response) {
      return response.json();
    });
  }

  function pairingStatus(pairing) {
    if (!pairing.running) return 'The phone server is off.';
    if (pairing.paused) return 'Pairing is paused.';
    if (pairing.waiting) return 'A phone is waiting: enter this code on it.';
    if (pairing.devices && pairing.devices.length) return 'Paired: ' + pairing.devices.join(', ');
    return 'No phone paired yet: enter this code in the app.';
  }

  // Text only: phone names come from the network.
  function showPairing(pairing) {
    elements.code.textContent = pairing.code ? pairing.code.split('').join(' ') : '– – – –';
    elements.status.textContent = pairingStatus(pairing);
  }

  function showServer(server) {
    elements.server.checked = !!server.running;
    elements.serverState.textContent = server.running ? 'on port ' + server.port : 'off';
  }

  function answered(ok) {
    elements.offline.hidden = ok;
  }

  function refresh() {
    return Promise.all([get('/server'), get('/pairing')])
      .then(function (answers) {
        showServer(answers[0]);
        showPairing(answers[1]);
        answered(true);
      })
      .catch(function () {
        answered(false);
      });
  }

  function start() {
    elements = {
      server: document.getElementById('server'),
      serverState: document.getElementById('server-state'),
      code: document.getElementById('code'),
      status: document.getElementById('pairing-status'),
      renew: document.getElementById('renew'),
      offline: document.getElementById('offline')
    };
    elements.server.addEventListener('change', function () {
      get('/server?on=' + (elements.server.checked ? 1 : 0)).then(refresh);
    });
    elements.renew.addEventListener('click', function () {
      get('/pairing?renew=1').then(showPairing).catch(function () {
        answered(false);
      });
    });
    // Phones reach the computer as soon as the panel shows, as with the native panel.
    get('/server?on=1').then(refresh, refresh);
    setInterval(refresh, refreshMs);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
