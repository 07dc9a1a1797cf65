#!/usr/bin/env bash
# The web tools' start checks under Wine: with the resources folder beside Lumivane.aex
# missing, without the loader, and with a loader that finds no runtime or finds one. The
# panel must say why in its notice line and go native with the server on.
set -euo pipefail
windows=$1 fake_loader=$2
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
cp "$fake_loader" "$resources/WebView2Loader.dll"
LMV_FAKE_RUNTIME=missing run_case "a loader that finds no runtime" \
    "Camera Moves, Path and Stabilizer need the Microsoft Edge WebView2 Runtime. Click here to get it (free, from Microsoft), then restart After Effects." ""
run_case "a loader that finds the runtime" \
    "The camera tools couldn't start (WebView2 error 0x80004001). Restart After Effects to try again." \
    "[LMV UI] WebView2 runtime 120.0.2210.91"

# A plug-in installed in a folder, and a user whose application-data folder, both named
# outside the ANSI code page: the page is found, and a pairing saved there survives a restart.
# Wine sets APPDATA itself for a program started from here; one started by cmd keeps the
# value cmd gives it.
export LC_ALL=C.UTF-8  # Wine reads the names below as UTF-8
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
