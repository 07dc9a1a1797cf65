// Runs at the creation of every document in the web tools' web view, before the page's own
// scripts. It gives the page the panel interface it was written for and carries its calls to
// the plug-in as web messages: ExtendScript calls ("eval"), requests to the plug-in's port on
// the loopback address ("http") and window.open ("open"). Every message carries an id; the
// plug-in's reply carries it back, and the callback waiting under that id gets the answer.
(function () {
  'use strict';
  var webview = window.chrome && window.chrome.webview;
  if (!webview) return;

  var sequence = 0;
  var waiting = {};

  function settle(id, res) {
    var callback = waiting[id];
    delete waiting[id];
    if (callback) callback(res);
  }

  function post(message, callback) {
    var id = ++sequence;
    waiting[id] = callback;
    message.id = id;
    webview.postMessage(message);
  }

  function ignore() {}

  webview.addEventListener('message', function (event) {
    var reply = event.data;
    if (!reply || !reply.id) return;
    settle(reply.id, reply.res);
  });

  window.__lmvNative = {
    resolve: function (id, res) {
      settle(id, res);
    }
  };
  window.__lmvNativeHost = true;

  window.__adobe_cep__ = {
    getHostEnvironment: function () {
      return '{}';
    },
    evalScript: function (script, callback) {
      post({ kind: 'eval', script: String(script) }, callback || ignore);
    }
  };

  // Only the plug-in's own port on the loopback address is answered here; every other
  // address goes to the network as before. The request's method, headers and body are not
  // carried: the plug-in's routes read the path and query alone.
  var pageFetch = window.fetch;
  var pluginAddress = /^http:\/\/127\.0\.0\.1:@LMV_PHONE_SERVER_PORT@(\/[^?]*)(\?.*)?$/;
  window.fetch = function (resource) {
    var match = pluginAddress.exec(String(resource));
    if (!match) return pageFetch.apply(window, arguments);
    return new Promise(function (resolve) {
      var query = match[2] ? match[2].substring(1) : '';
      post({ kind: 'http', path: match[1], query: query }, function (text) {
        resolve({
          ok: true,
          status: 200,
          json: function () {
            return Promise.resolve(text).then(JSON.parse);
          },
          text: function () {
            return Promise.resolve(text);
          }
        });
      });
    });
  };

  window.open = function (url) {
    post({ kind: 'open', url: String(url) }, ignore);
    return null;
  };
})();
