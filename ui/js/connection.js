// The connection section and the phones list on screen: the document's side. The flows
// (what is asked of the plug-in, when, and the Forget confirmation) are the controller's
// (connection_controller.js); this file shows what it is told and hands it the user's input.
// Texts from the network (phone and camera names) only ever go in as text.
(function () {
  'use strict';
  const P = window.LmvPage;
  let el = {};

  function byId(id) {
    return document.getElementById(id);
  }

  function line(className, text) {
    const node = document.createElement('span');
    node.className = className;
    node.textContent = text;
    return node;
  }

  function phoneItem(view) {
    const item = document.createElement('li');
    item.className = 'phone';
    const head = document.createElement('div');
    head.className = 'phone-head';
    head.append(line('phone-name', view.name), line(view.allowed ? 'badge ok' : 'badge', view.access));
    const camera = line('muted phone-camera', view.camera);
    const figures = document.createElement('dl');
    figures.className = 'figures';
    // Each label and its value in one group, so they stay together at any width.
    for (const [label, value, beyondLimit] of view.figures) {
      const group = document.createElement('div');
      group.className = beyondLimit ? 'figure beyond' : 'figure';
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

  const view = {
    showPairing(code, status) {
      el.code.textContent = code;
      el.status.textContent = status;
    },
    showServer(running, stateText) {
      el.server.checked = running;
      el.serverState.textContent = stateText;
      el.renew.disabled = !running;
      el.forget.disabled = !running;
    },
    showPhones(views) {
      el.phones.replaceChildren(...views.map(phoneItem));
      el.noPhones.hidden = views.length > 0;
    },
    showInvert(flags) {
      for (const axis of ['pitch', 'pan', 'roll']) el.invert[axis].checked = !!flags[axis];
    },
    showAddresses(text) {
      el.addresses.textContent = text;
    },
    showOnline(ok) {
      el.offline.hidden = ok;
      document.body.classList.toggle('offline', !ok);
    },
    showForget(label, armed, note) {
      el.forget.textContent = label;
      el.forget.classList.toggle('armed', armed);
      el.forgetNote.textContent = note;
    }
  };

  // The camera tools hear of the phones and the record state through the document.
  const news = {
    phones: (phones) => document.dispatchEvent(new CustomEvent('lmv:phones', { detail: phones })),
    recording: (on) => document.dispatchEvent(new CustomEvent('lmv:recording', { detail: on }))
  };

  function start() {
    el = {
      server: byId('server'), serverState: byId('server-state'), code: byId('code'),
      status: byId('pairing-status'), renew: byId('renew'), forget: byId('forget'),
      forgetNote: byId('forget-note'), addresses: byId('addresses'), offline: byId('offline'),
      phones: byId('phones'), noPhones: byId('no-phones'),
      invert: { pitch: byId('invert-pitch'), pan: byId('invert-pan'), roll: byId('invert-roll') }
    };
    byId('link-limits').textContent =
      'Loss and jitter come from phones that number their motion. ' + P.linkLimitsText;
    const connection = window.LmvConnectionController.create({
      plugin: window.LmvPlugin, view: view, P: P, news: news
    });
    el.server.addEventListener('change', () => connection.serverSwitched(el.server.checked));
    el.renew.addEventListener('click', connection.renewClicked);
    el.forget.addEventListener('click', connection.forgetClicked);
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') connection.cancelForget();
    });
    const invertFlags = () => ({ pitch: el.invert.pitch.checked, pan: el.invert.pan.checked,
                                 roll: el.invert.roll.checked });
    for (const axis of ['pitch', 'pan', 'roll'])
      el.invert[axis].addEventListener('change', () => connection.invertChanged(invertFlags()));
    connection.start();
    setInterval(() => connection.tick(document.hidden), window.LmvConnectionController.refreshMs);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
