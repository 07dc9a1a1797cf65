#include "tools/webview_runtime/page_shim.h"

namespace lmv_runtime {

// window.chrome.webview as WebView2 gives it to pages: postMessage carries any JSON-able
// value to the host; the host's messages arrive as "message" events whose data is the parsed
// JSON. Listeners that throw do not stop the others.
const char* pageShim() {
    return R"JS((function () {
  'use strict';
  var post = window.__lmvRuntimePost;
  if (typeof post !== 'function' || (window.chrome && window.chrome.webview)) return;
  try { delete window.__lmvRuntimePost; } catch (ignored) {}
  var listeners = [];
  var webview = {
    postMessage: function (message) {
      post(JSON.stringify(message));
    },
    addEventListener: function (type, listener) {
      if (type === 'message' && typeof listener === 'function' && listeners.indexOf(listener) < 0)
        listeners.push(listener);
    },
    removeEventListener: function (type, listener) {
      var at = listeners.indexOf(listener);
      if (type === 'message' && at >= 0) listeners.splice(at, 1);
    }
  };
  if (!window.chrome) window.chrome = {};
  Object.defineProperty(window.chrome, 'webview', { value: webview });
  Object.defineProperty(window, '__lmvRuntimeDeliver', {
    value: function (json) {
      var event = new MessageEvent('message', { data: JSON.parse(json) });
      listeners.slice().forEach(function (listener) {
        try {
          listener.call(webview, event);
        } catch (error) {
          setTimeout(function () { throw error; });
        }
      });
    }
  });
})();)JS";
}

}  // namespace lmv_runtime
