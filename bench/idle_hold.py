"""The longest hold of the host's main thread per idle call, with the camera tools page open
in Chromium through our runtime and a phone taking a 10 s take in real time, on a project of
100,000 layers and on a 30-minute composition with a keyed camera. Prints p50/p99/max of the
idle calls over LMV_BENCH_SECONDS and whether the take has a set on every frame of its span.

  idle_hold.py BUILD_DIR ROOT     (inside a loopback-only network namespace)"""
import json
import os
import subprocess
import sys
import tempfile
import time

build, root = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(root, "tests", "support"))
from hostsim_control import control  # noqa: E402

PORT = 18370
SECONDS = float(os.environ.get("LMV_BENCH_SECONDS", "30"))
work = tempfile.mkdtemp()
env = dict(os.environ, APPDATA=os.path.join(work, "computer"), LMV_LOG="off")


def project(name, duration, layers):
    return {"active": name, "items": [{"type": "comp", "name": name, "fps": 30,
                                       "duration": duration, "width": 1280, "height": 720,
                                       "layers": layers}]}


def many_layers():
    # Hidden, as most layers of so large a project are (guides, references): what is measured
    # is the cost of the layers' number, not of drawing each for the phone's view.
    layers = [{"type": "solid", "name": "Solid %d" % i, "size": [64, 64], "video": False,
               "color": [0.5, 0.5, 0.5]} for i in range(100000)]
    layers.append({"type": "camera", "name": "Cam A"})  # the bottom: found last
    return project("Big", 10, layers)


def long_composition():
    return project("Long", 1800, [{"type": "camera", "name": "Cam A"}])


# A camera keyed every five frames over the 30 minutes, as a long recorded take leaves it;
# written a minute at a time (each script within hostsim's time limit).
def long_keys(minute):
    return """var c = app.project.activeItem, cam = c.layer('Cam A'), t = [], p = [], o = [], i;
for (i = %d * 360; i < %d * 360; i++) { t.push(i / 6);
  p.push([640 + 100 * Math.sin(i / 50), 360, -1000]);
  o.push([5 * Math.sin(i / 30), 10 * Math.sin(i / 70), 0]); }
cam.transform.position.setValuesAtTimes(t, p); cam.transform.orientation.setValuesAtTimes(t, o);
cam.transform.orientation.numKeys""" % (minute, minute + 1)


LONG_KEYS = [long_keys(minute) for minute in range(30)]


def ask(request, tries=1):
    for attempt in range(tries):
        try:
            return control(PORT, request)
        except OSError:
            if attempt + 1 == tries:
                raise
            time.sleep(0.2)


def phone(*args, wait=True):
    command = [os.path.join(build, "bin", "lumivane-phone"), "--server", "127.0.0.1",
               "--source", "127.0.0.2", "--name", "Anna"] + list(args)
    phone_env = dict(env, APPDATA=os.path.join(work, "phone"))
    if wait:
        return subprocess.run(command, env=phone_env, capture_output=True, text=True, check=True)
    return subprocess.Popen(command, env=phone_env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def take_frames(comp_name):
    state = ask({"op": "state"})
    comp = next(i for i in state["items"] if i["name"] == comp_name)
    cam = next(l for l in comp["layers"] if l["name"] == "Cam A")
    return [k["time"] for k in cam["streams"]["orientation"].get("keys", [])]


def run(label, document, comp_name, setup=None):
    path = os.path.join(work, comp_name + ".json")
    with open(path, "w") as f:
        json.dump(document, f)
    app = os.path.join(work, "app")
    plugin = next(os.path.join(app, n) for n in os.listdir(app) if n.startswith("Lumivane."))
    host = subprocess.Popen([os.path.join(build, "bin", "hostsim"), "--plugin", plugin,
                             "--project", path, "--web-runtime",
                             os.path.join(build, "bin", "webview_runtime", "WebView2Loader.dll"),
                             "--show-panel", "--control", "tcp:%d" % PORT],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ask({"op": "state"}, tries=600)
        for _ in range(600):
            timings = ask({"op": "pageTimings"})
            if timings.get("ok") and timings["timings"].get("firstPaintMs"):
                break
            time.sleep(0.1)
        before = []
        for script in setup or []:
            answer = ask({"op": "script", "source": script})
            assert answer.get("ok"), answer
        before = take_frames(comp_name)
        for switch in ("#server", "#realtime"):
            for _ in range(100):
                on = ask({"op": "pageEval",
                          "expression": "document.querySelector('%s').checked" % switch})
                if on.get("value") is True:
                    break
                ask({"op": "pageClick", "selector": switch})
                time.sleep(0.3)
        code = ""
        for _ in range(300):
            code = ask({"op": "pageText", "selector": "#code"}).get("text", "").replace(" ", "")
            if code.isdigit():
                break
            time.sleep(0.1)
        phone("pair", "--code", code)
        phone("register", "--camera", "Cam A")
        ask({"op": "time", "item": comp_name, "seconds": 0.5})
        ask({"op": "idleTimes"})  # from here on
        started = time.monotonic()
        mover = phone("move", "--camera", "Cam A", "--path", "pan", "--seconds",
                      str(int(SECONDS) + 1), wait=False)
        time.sleep(3)
        phone("record", "start")
        time.sleep(10)
        phone("record", "stop")
        time.sleep(max(0.0, SECONDS - (time.monotonic() - started)))
        held = ask({"op": "idleTimes"})
        mover.wait()
        # The take's span: from its first new key to its last; within it every key is the
        # take's (it replaces what was there) and stands on a frame of its own.
        after = take_frames(comp_name)
        new = sorted(set(after) - set(before))
        keys = [t for t in after if new and new[0] - 1e-9 <= t <= new[-1] + 1e-9]
        frames = [t * 30 for t in keys]
        on_grid = all(abs(f - round(f)) < 1e-6 for f in frames)
        frames = [round(f) for f in frames]
        span = sorted(set(frames))
        whole = on_grid and span == list(range(span[0], span[-1] + 1)) if span else False
        print("%s: %d idle calls in %.0f s, main thread held p50 %.2f ms, p99 %.2f ms, max %.2f ms"
              % (label, held["calls"], SECONDS, held["p50Ms"], held["p99Ms"], held["maxMs"]))
        print("  10 s take: %d keys on frames %d-%d, %s" %
              (len(keys), span[0] if span else -1, span[-1] if span else -1,
               "a set on every frame" if whole and len(frames) == len(span) else "FRAMES MISSING"))
    finally:
        try:
            ask({"op": "quit"})
            host.wait(timeout=30)
        except Exception:
            host.kill()
            host.wait()


os.makedirs(os.path.join(work, "app"))
subprocess.run("cp %s/bin/Lumivane.* %s/app/ && cp -r %s/bin/Lumivane_Resources %s/app/" %
               (build, work, build, work), shell=True, check=True)
run("100,000 layers", many_layers(), "Big")
run("30-minute composition", long_composition(), "Long", LONG_KEYS)
subprocess.run(["rm", "-rf", work])
