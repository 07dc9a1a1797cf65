// The connection doctor's findings and next steps for each state a phone can be stuck in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
require('../../ui/js/page_logic.js');
const P = require('../../ui/js/doctor_logic.js');

const quiet = { accepted: 0, refused: 0, lastFrom: null, lastAgoMs: null, lastRefusedFrom: null,
                lastRefusedAgoMs: null, lastRefusal: null };

// A computer on one network with a phone that got in 2 s ago; each case changes a part.
function report(changes = {}) {
  return Object.assign({
    addresses: [{ address: '192.168.1.20', interface: 'wlan0', announced: true, reachable: true }],
    serverRunning: true, advertising: true, port: 8254, controlPort: 8255,
    requests: Object.assign({}, quiet, { accepted: 12, lastFrom: '192.168.1.31', lastAgoMs: 2000 }),
    datagrams: Object.assign({}, quiet, { accepted: 900, lastFrom: '192.168.1.31', lastAgoMs: 10 }),
    profile: 'unknown', firewall: 'unknown'
  }, changes);
}

test('each state a phone can be stuck in has its finding and a next step', () => {
  const refusedRequests = (why, agoMs = 3000) => Object.assign({}, quiet, {
    refused: 4, lastRefusedFrom: '192.168.1.44', lastRefusedAgoMs: agoMs, lastRefusal: why });
  const cases = [
    ['no address', report({ addresses: [] }),
     /no network address a phone can reach/, /same Wi-Fi or network/],
    ['only a link-local address', report({ addresses: [{ address: '169.254.3.4', interface: 'eth0',
                                                         announced: false, reachable: false }] }),
     /no network address a phone can reach/, /same Wi-Fi/],
    ['discovery announces none', report({ addresses: [{ address: '10.8.0.2', interface: 'tun0',
                                                        announced: false, reachable: true }] }),
     /announces none/, /enter one of these by hand: 10\.8\.0\.2:8254/],
    ['an unpaired phone refused', report({ requests: refusedRequests('not paired'), datagrams: quiet }),
     /192\.168\.1\.44 was turned away 3 s ago: that phone has not paired/, /Enter the code shown above/],
    ['a forgotten phone', report({ requests: refusedRequests('forgotten'), datagrams: quiet }),
     /Forget phones took that phone's pairing away/, /Pair it again/],
    ['a wrong code', report({ requests: refusedRequests('wrong code'), datagrams: quiet }),
     /sent a wrong pairing code/, /exactly as shown/],
    ['motion from an unpaired address', report({ datagrams: Object.assign({}, quiet, {
      refused: 50, lastRefusedFrom: '192.168.1.50', lastRefusedAgoMs: 400, lastRefusal: 'not paired' }) }),
     /Motion from 192\.168\.1\.50 was turned away/, /Enter the code/],
    ['nothing arriving', report({ requests: quiet, datagrams: quiet }),
     /Nothing has come in from the network/, /same network as 192\.168\.1\.20 \(not a guest network, not behind a VPN\).*firewall or a public network profile/],
    ['requests but no motion', report({ datagrams: quiet }),
     /no motion has come in/, /allow UDP 8255/],
    ['a public network (Windows)', report({ profile: 'public', firewall: 'allowed' }),
     /treats this network as public/, /set its profile to Private/],
    ['no firewall permission (Windows)', report({ profile: 'private', firewall: 'blocked' }),
     /firewall does not let the host application receive/, /Allow an app through firewall.*TCP 8254 and UDP 8255/],
    ['the server off', report({ serverRunning: false, advertising: false }),
     /phone server is off/, /Turn the server on/]
  ];
  for (const [what, given, finding, step] of cases) {
    const { findings } = P.doctorReading(given);
    const found = findings.find((f) => finding.test(f.text));
    assert.ok(found, what + ': ' + JSON.stringify(findings));
    assert.equal(found.level === 'warn' || found.level === 'info', true, what);
    assert.match(found.step, step, what);
  }
});

test('a working link reads as one good finding; a refusal since made good is not one', () => {
  for (const given of [report(), report({ requests: Object.assign({}, report().requests, {
    refused: 2, lastRefusedFrom: '192.168.1.31', lastRefusedAgoMs: 60000, lastRefusal: 'not paired' }) })]) {
    const { findings } = P.doctorReading(given);
    assert.deepEqual(findings.map((f) => f.level), ['ok']);
    assert.match(findings[0].text, /last request came from 192\.168\.1\.31, 2 s ago/);
  }
});

test('the facts say what is known and "unknown" where the system did not answer', () => {
  const { facts } = P.doctorReading(report({ addresses: [
    { address: '192.168.1.20', interface: 'wlan0', announced: true, reachable: true },
    { address: '10.0.0.5', interface: 'eth1', announced: false, reachable: true }] }));
  assert.deepEqual(facts, [
    ['Addresses', '192.168.1.20 (announced), 10.0.0.5'],
    ['Phone server', 'on, port 8254, motion on UDP 8255'],
    ['From the network', 'last request from 192.168.1.31, 2 s ago'],
    ['Network profile', 'unknown'],
    ['Firewall', 'unknown']
  ]);
  assert.equal(P.doctorReading(null).findings[0].level, 'warn', 'no report is a finding too');
});
