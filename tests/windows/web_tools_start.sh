#!/usr/bin/env bash
# The web tools' start under Wine, with the scriptable loader standing in for the runtime:
# with the resources folder beside Lumivane.aex missing, without the loader, with a runtime
# that is missing or fails on the way, the panel says why in its notice line and goes native
# with the server on; with one that starts, the panel is in web mode. With a folder as the
# third argument, the panel's screenshots are kept there.
set -euo pipefail
windows=$1 loader=$2 shots=${3:-}
source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"
wine_session_display
port=18320
# One install: hostsim.exe and Lumivane.aex side by side, resources as the case wants them.
run_case() {  # name, expected notice text, expected log line ("" for none)
    local name=$1 notice=$2 line=$3
    APPDATA= wine "$work/app/hostsim.exe" --plugin "$work/app/Lumivane.aex" --show-panel \
        --control "tcp:$port" >"$work/out" 2>"$work/err" &
    local host=$!
    for _ in $(seq 1 240); do grep -q "phone server started" "$work/out" 2>/dev/null && break; sleep 0.25; done
    local got
    got=$(/usr/bin/python3 -c '
import sys
sys.path.insert(0, sys.argv[2])
from hostsim_control import control
notice = next(c for c in control(int(sys.argv[1]), {"op": "panelChildren"})["children"] if c["id"] == 1008)
print(notice["text"] if notice["visible"] else "(hidden)")
' "$port" "$(dirname "${BASH_SOURCE[0]}")/../support")
    if [ "$got" = "$notice" ] && grep -q "phone server started" "$work/out" &&
        { [ -z "$line" ] || grep -qF "$line" "$work/err"; }; then
        echo "ok   $name"
    else
        echo "FAIL $name: notice \"$got\""
        failures=$((failures + 1))
    fi
    kill "$host" 2>/dev/null; wait "$host" 2>/dev/null || true
}
mkdir -p "$work/app"
cp "$windows/hostsim.exe" "$windows/Lumivane.aex" "$work/app/"
resources=$work/app/Lumivane_Resources

run_case "no resources folder" \
    "The camera tools' files are missing next to the plug-in. Reinstall Lumivane." "[LMV UI] no UI at"
mkdir -p "$resources/ui" "$resources/jsx"
echo '<!doctype html><title>tools</title>' >"$resources/ui/index.html"
echo 'function lmvCamAt() {}' >"$resources/jsx/hostscript.jsx"
run_case "the page but no loader" \
    "WebView2Loader.dll is missing next to the plug-in. Reinstall Lumivane." ""
cp "$loader" "$resources/WebView2Loader.dll"
export LMV_LOADER_RECORD="$work/record"
LMV_LOADER_SCRIPT="version=fail" run_case "a loader that finds no runtime" \
    "Camera Moves, Path and Stabilizer need the Microsoft Edge WebView2 Runtime. Click here to get it (free, from Microsoft), then restart After Effects." ""
LMV_LOADER_SCRIPT="auto controller=0x80070490" run_case "a runtime whose controller fails" \
    "The camera tools couldn't start (WebView2 error 0x80070490). Restart After Effects to try again." \
    "[LMV UI] web panel unavailable: The camera tools couldn't start (WebView2 error 0x80070490)."

# A runtime that starts: web mode, the page asked for under its virtual host, and the bridge
# script in every document.
: >"$LMV_LOADER_RECORD"
LMV_LOADER_SCRIPT=auto APPDATA= wine "$work/app/hostsim.exe" --plugin "$work/app/Lumivane.aex" \
    --show-panel --control "tcp:$port" >"$work/out" 2>"$work/err" &
host=$!
for _ in $(seq 1 240); do grep -q "webview Navigate" "$LMV_LOADER_RECORD" 2>/dev/null && break; sleep 0.25; done
shots=${shots:-$work}
mkdir -p "$shots"
shot="Z:$(cd "$shots" && pwd | tr / '\\')\\web_mode.png"
/usr/bin/python3 - "$port" "$(dirname "${BASH_SOURCE[0]}")/../support" "$shot" <<'PY' || failures=$((failures + 1))
import sys, time
sys.path.insert(0, sys.argv[2])
from hostsim_control import control
port, shot = int(sys.argv[1]), sys.argv[3]
failed = 0
def check(name, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else f"  ({detail})"))
    failed += not ok
kids = control(port, {"op": "panelChildren"})["children"]
by_id = {c["id"]: c for c in kids if c["id"]}
web_host = next((c for c in kids if c["id"] == 1010 and c["y"] == 22), None)  # the web view's place
check("web mode: the header invites to get the app",
      by_id[1007]["text"] == "No phone connected  \u00b7  Get the app", by_id[1007])
check("web mode: the web host fills the panel under the header", web_host and web_host["visible"], web_host)
check("web mode: the split button is live", by_id[1004]["visible"], by_id[1004])
check("web mode: no notice", not by_id[1008]["visible"], by_id[1008])
check("web mode: no pairing area", not by_id[1005]["visible"] and not by_id[1006]["visible"])
check("screenshot of the web mode", control(port, {"op": "panelScreenshot", "path": shot})["ok"])
sys.exit(1 if failed else 0)
PY
check "the page is asked for under its virtual host" \
    grep -qx "webview Navigate https://lumivane-tools.example/index.html" "$LMV_LOADER_RECORD"
check "the bridge script is added to every document" \
    grep -q "AddScriptToExecuteOnDocumentCreated .* (bridge)" "$LMV_LOADER_RECORD"
check "the web view fits the web host" grep -q "controller put_Bounds 0,0," "$LMV_LOADER_RECORD"
check "web mode leaves the server to the page" \
    bash -c '! grep -q "phone server started" "$1"' _ "$work/out"
kill "$host" 2>/dev/null; wait "$host" 2>/dev/null || true
[ "$failures" -eq 0 ] || cat "$LMV_LOADER_RECORD"
unset LMV_LOADER_RECORD

# A plug-in installed in a folder, and a user whose application-data folder, both named
# outside the ANSI code page: the page is found, and a pairing saved there survives a restart.
# Wine sets APPDATA itself for a program started from here; one started by cmd keeps the
# value cmd gives it.
export LC_ALL=C.UTF-8  # Wine reads the names below as UTF-8
# The runtime found, then failing: the panel goes native and the server pairs.
export LMV_LOADER_SCRIPT="auto controller=0x80004005"
install="$work/Zoë_app"
mkdir -p "$install"
cp -r "$work/app/." "$install/"
appdata="$work/José/AppData/Roaming"
mkdir -p "$appdata"
winpath() { echo "Z:${1//\//\\}"; }
start_installed() {
    : >"$work/out"
    wine cmd /c "set APPDATA=$(winpath "$appdata")&& $(winpath "$install/hostsim.exe") --show-panel" \
        >"$work/out" 2>"$work/err" &
    installed=$!
    for _ in $(seq 1 240); do grep -q "pairing code [0-9]" "$work/out" 2>/dev/null && break; sleep 0.25; done
}
stop_installed() {
    wineserver -k >/dev/null 2>&1 || true
    wait "$installed" 2>/dev/null || true
    wineserver -p
}
start_installed
check "the page is found in a non-ASCII folder" \
    bash -c '! grep -q "no UI at" "$1" && grep -q "WebView2 runtime" "$1"' _ "$work/err"
code=$(grep -o 'pairing code [0-9]\{4\}' "$work/out" | tail -n 1 | cut -d' ' -f3)
key=$(curl -s --max-time 5 -X POST --data "{\"code\":\"$code\",\"deviceName\":\"José\"}" \
    http://127.0.0.1:8254/pair | sed -n 's/.*"key":"\([0-9a-f]*\)".*/\1/p')
check "a pairing is saved in the non-ASCII user folder" \
    test -n "$key" -a -f "$appdata/Lumivane/security.json"
stop_installed
start_installed
check "the pairing survives a restart" \
    bash -c '[ "$(curl -s --max-time 5 -X POST --data "{\"key\":\"$1\"}" http://127.0.0.1:8254/pair)" = "{\"ok\":true}" ]' _ "$key"
stop_installed

echo "$failures failed"
[ "$failures" -eq 0 ]
