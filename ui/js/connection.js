// The connection section and the phones list: the server switch, the pairing code and its
// status, New code, Forget phones, the addresses to type in, the invert switches, and each
// connected phone with its health. Everything comes from the plug-in's routes; the page asks
// again on a light timer and says so when the plug-in stops answering. Texts from the
// network (phone and camera names) only ever go in as text.
(function () {
  'use strict';
  const P = window.LmvPage;
  const plugin = window.LmvPlugin;
  const refreshMs = 2000;
  const forget = new P.ForgetConfirmation(4000);
  let forgetTimer = null;
  let el = {};

  function byId(id) {
    return document.getElementById(id);
  }

  function showPairing(pairing) {
    el.code.textContent = P.codeText(pairing.code);
    el.status.textContent = P.pairingStatus(pairing);
  }

  // New code and Forget act on the running server's store: without it they do nothing.
  function showServer(server) {
    el.server.checked = !!server.running;
    el.serverState.textContent = server.running ? 'on, port ' + server.port : 'off';
    el.renew.disabled = !server.running;
    el.forget.disabled = !server.running;
    if (!server.running) cancelForget();
  }

  function showInvert(flags) {
    for (const axis of ['pitch', 'pan', 'roll']) el.invert[axis].checked = !!flags[axis];
  }

  function line(className, text) {
    const node = document.createElement('span');
    node.className = className;
    node.textContent = text;
    return node;
  }

  function phoneItem(phone) {
    const view = P.phoneView(phone);
    const item = document.createElement('li');
    item.className = 'phone';
    const head = document.createElement('div');
    head.className = 'phone-head';
    head.append(line('phone-name', view.name), line(view.allowed ? 'badge ok' : 'badge', view.access));
    const camera = line('muted phone-camera', view.camera);
    const figures = document.createElement('dl');
    figures.className = 'figures';
    // Each label and its value in one group, so they stay together at any width.
    for (const [label, value] of view.figures) {
      const group = document.createElement('div');
      group.className = 'figure';
      const term = document.createElement('dt');
      term.textContent = label;
      const data = document.createElement('dd');
      data.textContent = value;
      group.append(term, data);
      figures.append(group);
    }
    item.append(head, camera, figures);
    return item;
  }

  function showPhones(answer) {
    const phones = Array.isArray(answer.phones) ? answer.phones : [];
    el.phones.replaceChildren(...phones.map(phoneItem));
    el.noPhones.hidden = phones.length > 0;
    document.dispatchEvent(new CustomEvent('lmv:phones', { detail: phones }));
  }

  function answered(ok) {
    el.offline.hidden = ok;
    document.body.classList.toggle('offline', !ok);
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
        document.dispatchEvent(new CustomEvent('lmv:recording', { detail: !!recording.recording }));
        answered(true);
      })
      .catch(() => answered(false));
  }

  function resetForget() {
    el.forget.textContent = 'Forget phones';
    el.forget.classList.remove('armed');
    el.forgetNote.textContent = '';
  }

  // Escape (or the server going off) takes an armed Forget back.
  function cancelForget() {
    if (!forget.armed(Date.now())) return;
    clearTimeout(forgetTimer);
    forget.cancel();
    resetForget();
  }

  function onForget() {
    clearTimeout(forgetTimer);
    if (forget.click(Date.now()) === 'arm') {
      el.forget.textContent = 'Click again to forget';
      el.forget.classList.add('armed');
      el.forgetNote.textContent = 'Every paired phone must pair again with a new code.';
      forgetTimer = setTimeout(resetForget, forget.windowMs);
      return;
    }
    resetForget();
    plugin.get('/pairing?forget=1').then(showPairing).then(refresh, () => answered(false));
  }

  function onInvert() {
    const query = ['pitch', 'pan', 'roll']
      .map((axis) => axis + '=' + (el.invert[axis].checked ? 1 : 0)).join('&');
    plugin.get('/invert?' + query).then(showInvert, () => answered(false));
  }

  function start() {
    el = {
      server: byId('server'), serverState: byId('server-state'), code: byId('code'),
      status: byId('pairing-status'), renew: byId('renew'), forget: byId('forget'),
      forgetNote: byId('forget-note'), addresses: byId('addresses'), offline: byId('offline'),
      phones: byId('phones'), noPhones: byId('no-phones'),
      invert: { pitch: byId('invert-pitch'), pan: byId('invert-pan'), roll: byId('invert-roll') }
    };
    el.server.addEventListener('change', () => {
      plugin.get('/server?on=' + (el.server.checked ? 1 : 0)).then(refresh, () => answered(false));
    });
    el.renew.addEventListener('click', () => {
      plugin.get('/pairing?renew=1').then(showPairing, () => answered(false));
    });
    el.forget.addEventListener('click', onForget);
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') cancelForget();
    });
    for (const axis of ['pitch', 'pan', 'roll']) el.invert[axis].addEventListener('change', onInvert);
    // Phones reach the computer as soon as the panel shows, as with the native panel.
    plugin.get('/server?on=1').then(refresh, refresh);
    plugin.get('/invert').then(showInvert, () => answered(false));
    plugin.get('/ips').then((ips) => {
      el.addresses.textContent = P.addressesText(ips);
    }, () => answered(false));
    setInterval(() => {
      if (!document.hidden) refresh();
    }, refreshMs);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
