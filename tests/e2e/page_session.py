"""hostsim with the plug-in and our web view runtime over Chromium, driven as a user drives
the camera tools page: clicks, typing and reading what the page shows, through hostsim's
control channel. Used by the page's end-to-end test and to take the README's screenshots."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from hostsim_control import control  # noqa: E402


checks = {"passed": 0, "failed": 0}


def check(what, ok):
    """One named check, printed as it is made and counted."""
    ok = bool(ok)
    checks["passed" if ok else "failed"] += 1
    print(("ok   - " if ok else "FAIL - ") + what, flush=True)
    return ok


def run_checks(page, body):
    """Starts the page, runs body(page), stops it; an exception is one failed check with its
    reason and the host's log. The exit status: 77 without Chromium, 1 after any failure."""
    if not os.path.exists("/usr/bin/chromium"):
        print("SKIP: Chromium is not installed (Debian package chromium)")
        return 77
    try:
        page.start()
        body(page)
    except Exception as error:  # one line of why, then the host's log
        check("the run went through (%s)" % error, False)
        print(page.log()[-4000:])
    finally:
        page.stop()
    print("%d passed, %d failed" % (checks["passed"], checks["failed"]))
    return 0 if checks["failed"] == 0 else 1


def eventually(condition, seconds=20.0, pause=0.1):
    """True as soon as condition() holds (exceptions count as not yet)."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            if condition():
                return True
        except Exception:  # the page may be between two states
            pass
        if time.monotonic() >= deadline:
            return False
        time.sleep(pause)


class PageSession:
    """One hostsim with the panel shown; `windows` runs the Windows build under Wine (the
    caller has set WINEPREFIX and DISPLAY)."""

    def __init__(self, bin_dir, port=18360, windows=False, phone_bin=None):
        self.bin = bin_dir
        self.phone_bin = phone_bin or bin_dir
        self.port = port
        self.windows = windows
        self.work = tempfile.mkdtemp(prefix="lmv-page-")
        self.process = None

    def start(self):
        app = os.path.join(self.work, "app")
        os.makedirs(app)
        for name in os.listdir(self.bin):
            if name.startswith("Lumivane."):
                shutil.copy(os.path.join(self.bin, name), app)
        shutil.copytree(os.path.join(self.bin, "Lumivane_Resources"),
                        os.path.join(app, "Lumivane_Resources"))
        plugin = [os.path.join(app, n) for n in os.listdir(app) if n.startswith("Lumivane.")][0]
        runtime = os.path.join(self.bin, "webview_runtime", "WebView2Loader.dll")
        host = [os.path.join(self.bin, "hostsim.exe" if self.windows else "hostsim")]
        if self.windows:
            host = ["wine"] + host
        env = dict(os.environ, APPDATA=os.path.join(self.work, "computer"),
                   LOCALAPPDATA=os.path.join(self.work, "local"), TMPDIR=self.work)
        self.out = open(os.path.join(self.work, "host.err"), "wb")
        self.process = subprocess.Popen(
            host + ["--plugin", plugin, "--web-runtime", runtime, "--control",
                    "tcp:%d" % self.port, "--show-panel"],
            stdout=subprocess.DEVNULL, stderr=self.out, env=env)
        if not eventually(lambda: control(self.port, {"op": "state"}), 90):
            raise RuntimeError("hostsim did not answer")
        # The web view starts on a blank document: wait for the tools page itself.
        if not eventually(lambda: self.eval("document.readyState === 'complete' &&"
                                            " location.pathname === '/index.html' &&"
                                            " !!window.LmvPage"), 60):
            raise RuntimeError("the page did not load: " + self.log()[-2000:])
        return self

    def stop(self):
        if self.process:
            try:
                control(self.port, {"op": "quit"})
                self.process.wait(30)
            except Exception:
                self.process.kill()
                self.process.wait()
            self.process = None
        subprocess.run(["pkill", "-9", "-f", "--", "--user-data-dir=" + self.work + "/"],
                       check=False)
        if self.windows:
            subprocess.run(["wineserver", "-k"], check=False, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.work, ignore_errors=True)

    def log(self):
        with open(os.path.join(self.work, "host.err"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def request(self, request):
        answer = control(self.port, request)
        if not answer.get("ok"):
            raise RuntimeError("%s: %s" % (request.get("op"), answer.get("error")))
        return answer

    def eval(self, expression):
        return self.request({"op": "pageEval", "expression": expression})["value"]

    def text(self, selector):
        return self.request({"op": "pageText", "selector": selector})["text"]

    def click(self, selector):
        self.request({"op": "pageClick", "selector": selector})

    def set_value(self, selector, value):
        """Types into a field or picks an option, with the events a user's input sends."""
        self.eval("(function () { var e = document.querySelector(%s); e.focus(); e.value = %s;"
                  " e.dispatchEvent(new Event('input', {bubbles: true}));"
                  " e.dispatchEvent(new Event('change', {bubbles: true})); return e.value; })()"
                  % (json.dumps(selector), json.dumps(str(value))))

    def visible(self, selector):
        return self.eval("(function () { var e = document.querySelector(%s);"
                         " return !!e && !e.closest('[hidden]') && e.getClientRects().length > 0; })()"
                         % json.dumps(selector))

    def key(self, name):
        self.request({"op": "pageKey", "key": name})

    def viewport(self, width, height):
        self.request({"op": "pageViewport", "width": width, "height": height})

    def screenshot(self, path):
        self.request({"op": "pageScreenshot", "path": path})

    def state(self):
        return self.request({"op": "state"})

    def phone(self, name, *args, source="127.0.0.1", wait=True):
        """The phone simulator as `name`, with its own folder for its key."""
        env = dict(os.environ, APPDATA=os.path.join(self.work, "phone-" + name))
        command = [os.path.join(self.phone_bin, "lumivane-phone"), "--server", "127.0.0.1",
                   "--source", source, "--name", name] + list(args)
        if wait:
            return subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
        return subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
