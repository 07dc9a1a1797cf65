// The connection doctor's reading of the plug-in's report: what it found, each with a plain
// next step, for "my phone cannot find or reach this computer". Pure, so the same file runs
// in the page and under Node's test runner.
(function (root) {
  'use strict';
  const P = root.LmvPage || (typeof require === 'function' ? require('./page_logic.js') : {});

  function ago(ms) {
    return P.ageText ? P.ageText(ms) : ms + ' ms ago';
  }

  // The last refusal, when it came after the last request that got in (a phone that was
  // turned away and then paired is not a finding any more).
  function standingRefusal(tally) {
    if (!tally || !tally.refused || tally.lastRefusedAgoMs === null) return null;
    if (tally.lastAgoMs !== null && tally.lastAgoMs < tally.lastRefusedAgoMs) return null;
    return { from: tally.lastRefusedFrom, why: tally.lastRefusal, agoMs: tally.lastRefusedAgoMs };
  }

  const refusalFindings = {
    'not paired': (r, what) => ({
      text: what + ' from ' + r.from + ' was turned away ' + ago(r.agoMs) +
        ': that phone has not paired with this computer.',
      step: 'Enter the code shown above in the phone\'s app.'
    }),
    'forgotten': (r, what) => ({
      text: what + ' from ' + r.from + ' was turned away ' + ago(r.agoMs) +
        ': Forget phones took that phone\'s pairing away.',
      step: 'Pair it again: enter the code shown above in the phone\'s app.'
    }),
    'wrong code': (r) => ({
      text: 'The phone at ' + r.from + ' sent a wrong pairing code ' + ago(r.agoMs) + '.',
      step: 'Enter the code exactly as shown above; a new code replaces it after ten wrong ones.'
    })
  };

  // {facts: [[label, text]], findings: [{level: 'ok'|'warn'|'info', text, step}]}
  P.doctorReading = function (report) {
    if (!report || !Array.isArray(report.addresses))
      return { facts: [], findings: [{ level: 'warn', text: 'The plug-in gave no report.',
                                       step: 'Check again in a moment; if this stays, reopen the panel.' }] };
    const reachable = report.addresses.filter((a) => a.reachable);
    const announced = reachable.filter((a) => a.announced);
    const requests = report.requests || {}, datagrams = report.datagrams || {};
    const facts = [
      ['Addresses', report.addresses.length
        ? report.addresses.map((a) => a.address + (a.announced ? ' (announced)' : '') +
                                      (a.reachable ? '' : ' (link-local)')).join(', ')
        : 'none'],
      ['Phone server', report.serverRunning
        ? 'on, port ' + report.port + (report.controlPort ? ', motion on UDP ' + report.controlPort : '')
        : 'off'],
      ['From the network', requests.lastFrom
        ? 'last request from ' + requests.lastFrom + ', ' + ago(requests.lastAgoMs)
        : requests.refused ? 'only refused requests' : 'nothing yet'],
      ['Network profile', report.profile || 'unknown'],
      ['Firewall', report.firewall || 'unknown']
    ];
    const findings = [];
    const warn = (text, step) => findings.push({ level: 'warn', text, step });
    if (!report.serverRunning) warn('The phone server is off.', 'Turn the server on above.');
    if (!reachable.length) {
      warn('This computer has no network address a phone can reach.',
           'Connect it to the same Wi-Fi or network as the phone (a cable to the same router will do).');
    } else if (report.serverRunning && !announced.length) {
      warn('Discovery announces none of this computer\'s addresses, so phones cannot find it by themselves.',
           'In the phone\'s app, enter one of these by hand: ' +
           reachable.map((a) => a.address + ':' + report.port).join(', ') + '.');
    }
    if (report.profile === 'public')
      warn('Windows treats this network as public, and turns phones away for most programs on it.',
           'In Windows Settings, Network & internet, open this network and set its profile to Private.');
    if (report.firewall === 'blocked')
      warn('The firewall does not let the host application receive from the network.',
           'In Windows Security, Firewall, "Allow an app through firewall", allow the host application on ' +
           'private networks (TCP ' + report.port + ' and UDP ' + (report.controlPort || 8255) + ').');
    const refused = standingRefusal(requests);
    const refusedMotion = standingRefusal(datagrams);
    if (refused && refusalFindings[refused.why]) {
      const f = refusalFindings[refused.why](refused, 'A request');
      warn(f.text, f.step);
    } else if (refusedMotion && refusalFindings[refusedMotion.why]) {
      const f = refusalFindings[refusedMotion.why](refusedMotion, 'Motion');
      warn(f.text, f.step);
    }
    const nothing = !requests.accepted && !requests.refused && !datagrams.accepted && !datagrams.refused;
    if (report.serverRunning && reachable.length && nothing) {
      warn('Nothing has come in from the network since the server started: the phone\'s requests never arrived.',
           'Check that the phone is on the same network as ' + reachable[0].address +
           ' (not a guest network, not behind a VPN), then open the app again.' +
           (report.profile === 'unknown' || report.firewall === 'unknown'
             ? ' A firewall or a public network profile can also hold them back.' : ''));
    } else if (requests.accepted && !datagrams.accepted && !datagrams.refused) {
      findings.push({ level: 'info',
                      text: 'Requests arrive, but no motion has come in yet.',
                      step: 'Move the phone; if the camera still does not follow, allow UDP ' +
                        (report.controlPort || 8255) + ' for the host application in the firewall.' });
    }
    if (!findings.length)
      findings.push({ level: 'ok', text: 'Phones reach this computer' +
                        (requests.lastFrom ? ': the last request came from ' + requests.lastFrom + ', ' +
                         ago(requests.lastAgoMs) + '.' : '.'),
                      step: '' });
    return { facts, findings };
  };

  root.LmvPage = P;
  if (typeof module !== 'undefined' && module.exports) module.exports = P;
})(typeof window !== 'undefined' ? window : globalThis);
