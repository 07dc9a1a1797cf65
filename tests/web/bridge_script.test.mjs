// The bridge script the web view runs in every document, in a fake window: what the page's
// calls post to the plug-in, and how the plug-in's replies reach the waiting callbacks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const here = dirname(fileURLToPath(import.meta.url));
// The build writes the phone server's port in; the tests run the script with 8254.
const source = readFileSync(join(here, '../../src/web_tools/bridge_script.js'), 'utf8')
  .replaceAll('@LMV_PHONE_SERVER_PORT@', '8254');

// A document with the web view's messaging: what the page posts is kept, and `reply` sends
// the plug-in's answer as the runtime would (a "message" event with the parsed JSON).
function documentWithWebView() {
  const posted = [];
  const listeners = [];
  const networkCalls = [];
  const window = {
    chrome: {
      webview: {
        postMessage(message) {
          posted.push(JSON.parse(JSON.stringify(message)));
        },
        addEventListener(type, listener) {
          if (type === 'message') listeners.push(listener);
        }
      }
    },
    fetch(...args) {
      networkCalls.push(args);
      return Promise.resolve('network');
    },
    open() {
      throw new Error('the page opened a window itself');
    }
  };
  window.window = window;
  vm.runInNewContext(source, { window, Promise, JSON, String });
  return {
    window,
    posted,
    networkCalls,
    reply(data) {
      for (const listener of listeners) listener({ data });
    }
  };
}

test('a document without the web view is left alone', () => {
  const window = { fetch: () => 'network' };
  window.window = window;
  vm.runInNewContext(source, { window, Promise, JSON, String });
  assert.equal(window.__adobe_cep__, undefined);
  assert.equal(window.__lmvNativeHost, undefined);
  assert.equal(window.fetch(), 'network');
});

test('evalScript posts the script as text and the reply reaches its callback once', () => {
  const page = documentWithWebView();
  const results = [];
  page.window.__adobe_cep__.evalScript('lmvCamAt(1)', (r) => results.push(r));
  page.window.__adobe_cep__.evalScript(42);
  assert.deepEqual(page.posted, [
    { kind: 'eval', script: 'lmvCamAt(1)', id: 1 },
    { kind: 'eval', script: '42', id: 2 }
  ]);
  page.reply({ id: 1, res: '{"ok":true}' });
  page.reply({ id: 1, res: 'again' });
  page.reply({ id: 2, res: 'no callback given' });
  assert.deepEqual(results, ['{"ok":true}']);
  assert.equal(page.window.__adobe_cep__.getHostEnvironment(), '{}');
  assert.equal(page.window.__lmvNativeHost, true);
});

test('replies without an id, with id 0 or for nobody are ignored', () => {
  const page = documentWithWebView();
  const results = [];
  page.window.__adobe_cep__.evalScript('1', (r) => results.push(r));
  for (const data of [undefined, null, {}, { id: 0, res: 'x' }, { id: 9, res: 'x' }])
    page.reply(data);
  assert.deepEqual(results, []);
  page.window.__lmvNative.resolve(1, 'resolved');
  page.window.__lmvNative.resolve(1, 'twice');
  assert.deepEqual(results, ['resolved']);
});

test('requests to the plug-in port on the loopback address become bridge messages', async () => {
  const cases = [
    ['http://127.0.0.1:8254/info?x=1', { path: '/info', query: 'x=1' }],
    ['http://127.0.0.1:8254/pairing', { path: '/pairing', query: '' }],
    ['http://127.0.0.1:8254/server?', { path: '/server', query: '' }],
    ['http://127.0.0.1:8254/invert?axis=x&on=1', { path: '/invert', query: 'axis=x&on=1' }]
  ];
  for (const [url, expected] of cases) {
    const page = documentWithWebView();
    const answer = page.window.fetch(url, { method: 'POST', body: 'not carried' });
    assert.deepEqual(page.posted, [{ kind: 'http', ...expected, id: 1 }], url);
    page.reply({ id: 1, res: '{"running":true}' });
    const response = await answer;
    assert.equal(response.ok, true);
    assert.equal(response.status, 200);
    assert.deepEqual(await response.json(), { running: true });
    assert.equal(await response.text(), '{"running":true}');
    assert.equal(page.networkCalls.length, 0);
  }
});

test('every other address goes to the network with the page\'s own arguments', async () => {
  for (const url of ['http://127.0.0.1:8255/info', 'https://127.0.0.1:8254/info',
    'http://localhost:8254/info', 'http://127.0.0.1:8254', 'http://127.0.0.10:8254/info']) {
    const page = documentWithWebView();
    const options = { method: 'GET' };
    assert.equal(await page.window.fetch(url, options), 'network', url);
    assert.deepEqual(page.networkCalls, [[url, options]]);
    assert.deepEqual(page.posted, []);
  }
});

test('window.open asks the plug-in and opens nothing itself', () => {
  const page = documentWithWebView();
  assert.equal(page.window.open('https://lumivane.app/help'), null);
  assert.equal(page.window.open('file:///etc/passwd'), null);
  assert.deepEqual(page.posted, [
    { kind: 'open', url: 'https://lumivane.app/help', id: 1 },
    { kind: 'open', url: 'file:///etc/passwd', id: 2 }
  ]);
  page.reply({ id: 1, res: '{}' });  // the reply is taken without complaint
});
