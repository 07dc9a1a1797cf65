// The connection section's flows, apart from the document: the server switch, the pairing
// code and its status, New code, Forget phones and its confirmation, the invert switches,
// the phones list, and the refresh that keeps them true. Everything comes from the
// plug-in's routes; the controller says when the plug-in stops answering. The view
// (connection.js in the page, a fake under Node's test runner) shows what it is told; the
// phones and the record state go to whoever listens (`news`), the camera tools among them.
(function (root) {
  'use strict';
  const refreshMs = 2000;
  const forgetWindowMs = 4000;

  function create({ plugin, view, P, news = {}, now = Date.now,
                    setTimer = setTimeout, clearTimer = clearTimeout }) {
    const forget = new P.ForgetConfirmation(forgetWindowMs);
    let forgetTimer = null;

    function showPairing(pairing) {
      view.showPairing(P.codeText(pairing.code), P.pairingStatus(pairing));
    }

    // New code and Forget act on the running server's store: without it they do nothing.
    function showServer(server) {
      const running = !!server.running;
      view.showServer(running, running ? 'on, port ' + server.port : 'off');
      if (!running) cancelForget();
    }

    function showPhones(answer) {
      const phones = Array.isArray(answer.phones) ? answer.phones : [];
      view.showPhones(phones.map(P.phoneView));
      if (news.phones) news.phones(phones);
    }

    function answered(ok) {
      view.showOnline(ok);
    }

    // One refresh at a time: while the plug-in is slow, the timer's ticks do not pile up.
    let refreshing = null;

    function refresh() {
      if (!refreshing) refreshing = ask().finally(() => {
        refreshing = null;
      });
      return refreshing;
    }

    function ask() {
      return Promise.all([plugin.get('/server'), plugin.get('/pairing'), plugin.get('/phones'),
                          plugin.get('/recording')])
        .then(([server, pairing, phones, recording]) => {
          showServer(server);
          showPairing(pairing);
          showPhones(phones);
          if (news.recording) news.recording(!!recording.recording);
          answered(true);
        })
        .catch(() => answered(false));
    }

    // The page's timer: a refresh while the panel is on screen.
    function tick(hidden) {
      return hidden ? null : refresh();
    }

    function showForget(armed) {
      view.showForget(armed ? 'Click again to forget' : 'Forget phones', armed,
                      armed ? 'Every paired phone must pair again with a new code.' : '');
    }

    // Escape (or the server going off) takes an armed Forget back.
    function cancelForget() {
      if (!forget.armed(now())) return;
      clearTimer(forgetTimer);
      forget.cancel();
      showForget(false);
    }

    function forgetClicked() {
      clearTimer(forgetTimer);
      if (forget.click(now()) === 'arm') {
        showForget(true);
        forgetTimer = setTimer(() => showForget(false), forget.windowMs);
        return Promise.resolve();
      }
      showForget(false);
      return plugin.get('/pairing?forget=1').then(showPairing).then(refresh, () => answered(false));
    }

    function serverSwitched(on) {
      return plugin.get('/server?on=' + (on ? 1 : 0)).then(refresh, () => answered(false));
    }

    function renewClicked() {
      return plugin.get('/pairing?renew=1').then(showPairing, () => answered(false));
    }

    function invertChanged(flags) {
      const query = ['pitch', 'pan', 'roll'].map((axis) => axis + '=' + (flags[axis] ? 1 : 0)).join('&');
      return plugin.get('/invert?' + query).then(view.showInvert, () => answered(false));
    }

    function start() {
      // Phones reach the computer as soon as the panel shows, as with the native panel.
      const first = plugin.get('/server?on=1').then(refresh, refresh);
      plugin.get('/invert').then(view.showInvert, () => answered(false));
      plugin.get('/ips').then((ips) => view.showAddresses(P.addressesText(ips)), () => answered(false));
      return first;
    }

    return { start, tick, refresh, forgetClicked, cancelForget, serverSwitched, renewClicked,
             invertChanged };
  }

  root.LmvConnectionController = { create: create, refreshMs: refreshMs,
                                   forgetWindowMs: forgetWindowMs };
  if (typeof module !== 'undefined' && module.exports) module.exports = root.LmvConnectionController;
})(typeof window !== 'undefined' ? window : globalThis);
