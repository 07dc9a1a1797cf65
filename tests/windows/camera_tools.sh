#!/usr/bin/env bash
# The camera tools' host script, as shipped in Lumivane_Resources, run by hostsim.exe under
# Wine through its control channel: it loads at the host's language level, a move writes its
# keys, and one undo takes them off.
set -euo pipefail
windows=$1
source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"
port=18330
APPDATA= wine "$windows/hostsim.exe" --control "tcp:$port" >"$work/out" 2>"$work/err" &
pids+=($!)
/usr/bin/python3 - "$port" "$(dirname "${BASH_SOURCE[0]}")/../support" \
    "$windows/Lumivane_Resources/jsx/hostscript.jsx" <<'PY' || failures=$((failures + 1))
import json, sys, time
sys.path.insert(0, sys.argv[2])
from hostsim_control import control
port, script = int(sys.argv[1]), open(sys.argv[3], encoding="utf-8").read()
for _ in range(240):
    try:
        control(port, {"op": "state"})
        break
    except OSError:
        time.sleep(0.25)
failed = 0
def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else f"  ({detail})"))
    failed += not ok
def run(source):
    return control(port, {"op": "script", "source": source})
loaded = run(script + "\ntypeof lmvMove")
check("the host script loads at the host's language level", loaded.get("result") == "function", loaded)
check("what the host lacks is missing", "error" in run("JSON.stringify(1)"))
moved = run("app.project.activeItem.time = 1; lmvMove('Camera 1', 'dollyIn', 500, 2, 'linear')")
answer = json.loads(moved.get("result", "{}"))
check("a dolly in is written", answer.get("ok") is True and answer.get("keys") == 2, moved)
z = run("var p = app.project.activeItem.layer('Camera 1').transform.position;"
        "p.valueAtTime(3, false)[2] - p.valueAtTime(1, false)[2]")
check("it moves the camera 500 pixels forward", z.get("result") == "500", z)
check("it is one undo step", control(port, {"op": "undo"}).get("undone") == "Camera Moves")
keys = run("app.project.activeItem.layer('Camera 1').transform.position.numKeys")
check("and the undo takes its keys off", keys.get("result") == "0", keys)
control(port, {"op": "quit"})
sys.exit(1 if failed else 0)
PY
echo "$failures failed"
[ "$failures" -eq 0 ]
