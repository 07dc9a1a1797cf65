#!/usr/bin/env bash
# Renews the README's pictures from what the run command shows: the camera tools page in
# web mode (the Linux build's hostsim with Chromium), the panel in hostsim.exe under Wine in
# web mode with the page's own picture in its web view's place, and the native panel where
# the README explains native mode. Needs the test command's builds (build/asan,
# build/windows); runs in a loopback-only namespace of its own.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "${LMV_PICTURES_INSIDE:-}" != 1 ]; then
    exec unshare --net env LMV_PICTURES_INSIDE=1 bash "$0" "$@"
fi
ip link set lo up
linux=$root/build/asan/bin windows=$root/build/windows/bin docs=$root/docs
for need in "$linux/hostsim" "$windows/hostsim.exe" /usr/bin/chromium; do
    [ -e "$need" ] || { echo "pictures.sh: $need is missing (run scripts/test.sh first)" >&2; exit 1; }
done

echo "== the page (docs/web-tools-*.png)"
LMV_SCREENSHOTS=$docs /usr/bin/python3 "$root/tests/e2e/tools_page.py" "$linux" >/dev/null

echo "== the panel in web mode and in native mode (docs/panel-*.png)"
source "$root/tests/windows/wine_session.sh"
wine_session_display
export TMPDIR=$work APPDATA=$work/computer LOCALAPPDATA=$work/local
port=18320
control() { /usr/bin/python3 -c '
import json, sys
sys.path.insert(0, sys.argv[1])
from hostsim_control import control
print(json.dumps(control(int(sys.argv[2]), json.loads(sys.argv[3]))))' "$root/tests/support" "$port" "$1"; }
until_ok() {  # tries, request, text the answer must hold
    for _ in $(seq 1 "$1"); do control "$2" 2>/dev/null | grep -q -- "$3" && return 0; sleep 0.5; done
    echo "pictures.sh: no answer holding $3 to $2" >&2
    return 1
}
picture() { control "{\"op\":\"panelScreenshot\",\"path\":\"Z:${1//\//\\\\}\"}" | grep -q '"ok": true'; }
phone() { APPDATA=$work/phone-$2 "$linux/lumivane-phone" --server 127.0.0.1 --source "$1" --name "$2" "${@:3}"; }

mkdir -p "$work/app"
cp -r "$windows/Lumivane.aex" "$windows/Lumivane_Resources" "$work/app/"
wine "$windows/hostsim.exe" --plugin "$work/app/Lumivane.aex" \
    --web-runtime "$windows/webview_runtime/WebView2Loader.dll" --show-panel \
    --control "tcp:$port" >"$work/web.out" 2>"$work/web.err" &
web_host=$!
pids+=($web_host)
until_ok 240 '{"op":"pageText","selector":"#code"}' '"text": "[0-9] [0-9]'
# The whole window on the virtual screen, or its picture is cut.
control '{"op":"panelResize","width":420,"height":640}' >/dev/null
sleep 2
picture "$docs/panel-no-phone.png"
code=$(grep -o 'pairing code [0-9]*' "$work/web.out" | tail -n 1 | cut -d' ' -f3)
phone 127.0.0.2 Anna pair --code "$code" >/dev/null
code=$(control '{"op":"pageText","selector":"#code"}' | sed -n 's/.*"text": "\([0-9 ]*\)".*/\1/p' | tr -d ' ')
phone 127.0.0.3 Ben pair --code "$code" >/dev/null
phone 127.0.0.2 Anna register --camera "Cam A" >/dev/null
phone 127.0.0.3 Ben register --camera "Cam B" >/dev/null
phone 127.0.0.2 Anna move --camera "Cam A" --path orbit --seconds 25 >/dev/null 2>&1 &
pids+=($!)
phone 127.0.0.3 Ben move --camera "Cam B" --path pan --seconds 25 >/dev/null 2>&1 &
pids+=($!)
until_ok 60 '{"op":"pageText","selector":"#phones"}' 'Ben'
sleep 4
picture "$docs/panel-two-phones.png"
control '{"op":"quit"}' >/dev/null
wait "$web_host" || true

# The native panel: no web view loader beside the plug-in.
rm -f "$work/app/Lumivane_Resources/WebView2Loader.dll"
wine "$windows/hostsim.exe" --plugin "$work/app/Lumivane.aex" --show-panel \
    --control "tcp:$port" >"$work/native.out" 2>"$work/native.err" &
pids+=($!)
until_ok 240 '{"op":"panelChildren"}' 'Pairing code'
sleep 2
picture "$docs/panel-native.png"
control '{"op":"quit"}' >/dev/null
wait "${pids[-1]}" || true
chmod 644 "$docs"/*.png
# The prefix's server goes with the run, and is waited for.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
echo "renewed: $(cd "$docs" && ls panel-*.png web-tools-*.png | tr '\n' ' ')"
