#!/usr/bin/env bash
# The camera tools page in a real browser engine: hostsim with the plug-in and our WebView2
# runtime over Chromium. The page loads under its virtual host with the bridge in it; links
# and windows to other hosts leave for the browser; the bridge answers ExtendScript calls and
# the plug-in's port, and drives the pairing store and the phone services; nothing of Chromium
# outlives a detach or the plug-in's end; a missing, killed or silent browser leaves the panel
# working.
# Usage: web_runtime.sh BIN_DIR                   the Linux build
#        web_runtime.sh BIN_DIR LINUX_BIN_DIR     the Windows build under Wine (hostsim.exe,
#                                                 Lumivane.aex), the phone from the Linux build
set -uo pipefail
bin=$1 linux_bin=${2:-$1}
windows=0
[ $# -ge 2 ] && windows=1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
passed=0 failed=0 host_pid="" xvfb_pid=""
port=18350

cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
    pkill -9 -f -- "--user-data-dir=$work/" 2>/dev/null
    if [ $windows -eq 1 ]; then wineserver -k 2>/dev/null; fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/checks.sh"

if [ ! -x /usr/bin/chromium ]; then
    echo "SKIP: Chromium is not installed (Debian package chromium)"
    exit 77
fi

# Profiles go under the test's folder, so the browsers counted are this test's own.
export TMPDIR=$work
if [ $windows -eq 1 ]; then
    wine_prefix_and_display
    hostsim=(wine "$bin/hostsim.exe")
else
    hostsim=("$bin/hostsim")
fi
mkdir -p "$work/app"
cp "$bin"/Lumivane.* "$work/app/"
cp -r "$bin/Lumivane_Resources" "$work/app/"
cp "$here/pages/bridge_test.html" "$work/app/Lumivane_Resources/ui/"
plugin=$(ls "$work"/app/Lumivane.*)
runtime=$bin/webview_runtime/WebView2Loader.dll

control() { /usr/bin/python3 2>&1 -c '
import json, sys
sys.path.insert(0, sys.argv[1])
from hostsim_control import control
print(json.dumps(control(int(sys.argv[2]), json.loads(sys.argv[3]))))' "$here/../support" "$port" "$1"; }
# The value of a script in the page, as JSON text.
page() { control "{\"op\":\"pageEval\",\"expression\":$(/usr/bin/python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$1")}"; }
page_is() {  # expression, expected value as JSON
    page "$1" | /usr/bin/python3 -c '
import json, sys
answer = json.load(sys.stdin)
sys.exit(0 if answer.get("ok") and answer["value"] == json.loads(sys.argv[1]) else 1)' "$2" 2>/dev/null
}
logged() { grep -qF -- "$1" "$work/host.err"; }
# Browsers (distinct private profiles) with a process still running.
browsers() { pgrep -af -- "--user-data-dir=$work/lmv-webview-" | grep -o "lmv-webview-[A-Za-z0-9]*" | sort -u | wc -l; }
browsers_are() { [ "$(browsers)" -eq "$1" ]; }

start_host() {  # extra hostsim arguments...
    APPDATA=$work/computer LOCALAPPDATA=$work/local "${hostsim[@]}" --plugin "$plugin" \
        --web-runtime "$runtime" --control "tcp:$port" "$@" >"$work/host.out" 2>"$work/host.err" &
    host_pid=$!
    # Wine takes a while to start a program in a fresh prefix.
    eventually_within 300 90 control '{"op":"state"}' >/dev/null 2>&1
}
stop_host() {
    control '{"op":"quit"}' >/dev/null
    wait "$host_pid"
    local status=$?
    host_pid=""
    # What hostsim said at its end, for a failed check to show (a sanitizer's report, say).
    [ $status -eq 0 ] || { echo "hostsim ended with $status:"; tail -n 30 "$work/host.out" "$work/host.err"; }
    return $status
}
page_ready() { page_is "document.readyState" '"complete"'; }

echo "== the page in the runtime"
start_host --show-panel
check "the runtime names Chromium's version" eventually logged "[LMV UI] WebView2 runtime Chromium "
check "the page loads under its virtual host" eventually page_is "location.href" '"https://lumivane-tools.example/index.html"'
eventually page_ready >/dev/null 2>&1
check "the bridge is in the page" page_is "window.__lmvNativeHost" true
shown_code() { control '{"op":"pageText","selector":"#code"}' | grep -o '[0-9] [0-9] [0-9] [0-9]' | tr -d ' '; }
store_code() { page "fetch('http://127.0.0.1:8254/pairing').then(function (r) { return r.json(); }).then(function (j) { return j.code; })" | grep -o '[0-9]\{4\}'; }
shows_store_code() { local shown; shown=$(shown_code); [ -n "$shown" ] && [ "$shown" = "$(store_code)" ]; }
check "the page switches the phone server on" eventually curl -sf http://127.0.0.1:8254/info
check "and shows the pairing code the store holds" eventually shows_store_code
before=$(shown_code)
control '{"op":"pageClick","selector":"#renew"}' >/dev/null
changed() { local now; now=$(shown_code); [ -n "$now" ] && [ "$now" != "$before" ] && shows_store_code; }
check "New code in the page changes it in the page and the store" eventually changed

# The rest runs on a test page of ours in the same folder, which may reach any address.
page "location.assign('/bridge_test.html')" >/dev/null
check "a page of the folder opens in the panel" \
    eventually page_is "document.title + ' ' + !!window.__lmvNativeHost" '"Bridge test true"'
check "a missing file of the folder is 404" \
    page_is "fetch('/no-such-file.js').then(function (r) { return r.status; })" 404
check "a file of the folder comes with its type" \
    page_is "fetch('/index.html').then(function (r) { return r.headers.get('content-type'); })" '"text/html; charset=utf-8"'
check "nothing outside the folder is served" \
    page_is "fetch('/..%2Fjsx%2Fhostscript.jsx').then(function (r) { return r.status; })" 404

echo "== navigation and new windows"
# Without a browser of the user's, the Linux build names the address it would open; under
# Wine the shell's "open" goes to Wine's own browser launcher, which tells nothing.
left_for_browser() { [ $windows -eq 1 ] || eventually logged "[LMV] open in browser $1"; }
check "a click on a link to another host is answered" control '{"op":"pageClick","selector":"#away"}'
check "and reaches the user's browser" left_for_browser https://example.org/elsewhere
sleep 0.5
check "while the panel keeps its page" page_is "location.pathname" '"/bridge_test.html"'
control '{"op":"pageClick","selector":"#open"}' >/dev/null
check "window.open leaves for the user's browser" left_for_browser https://example.org/window
check "and gives the page no window" page_is "window.__opened" null
control '{"op":"pageClick","selector":"#blank"}' >/dev/null
check "a link to a new window does too" left_for_browser https://example.org/new-window
check "and the panel still keeps its page" page_is "location.pathname" '"/bridge_test.html"'

echo "== the bridge"
eval_script() { echo "new Promise(function (done) { __adobe_cep__.evalScript($1, done); })"; }
check "evalScript gives the script's result" page_is "$(eval_script "'1 + 1'")" '"2"'
check "and an exception as the host words it" \
    page_is "$(eval_script "'(function () { throw new Error(\\'boom\\'); })()'").then(JSON.parse)" '{"ok":false,"error":"After Effects: Error: boom"}'
check "a reply with U+2028 and quotes arrives intact" \
    page_is "$(eval_script "'\"a\\\\u2028b\\\\\"c\"'").then(function (r) { return r === 'a\\u2028b\"c'; })" true
check "the plug-in's port is answered by the bridge" \
    page_is "fetch('http://127.0.0.1:8254/info?x=1').then(function (r) { return r.json(); }).then(function (j) { return j.service; })" '"lumivane"'
# Chromium keeps a page on a public name from loopback addresses other than the bridge's
# (local network access), so "the network" here is the page's own host, reached by address.
check "another address goes to the network" \
    page_is "fetch('https://lumivane-tools.example/index.html?x=1').then(function (r) { return r.text(); }).then(function (t) { return t.indexOf('<!doctype html>') === 0; })" true

echo "== only the page may ask the host"
# Documents the panel keeps (a frame, a data: document) have the bridge too; what they post
# is dropped with one line, and the page itself keeps working.
item_name() { control '{"op":"state"}' | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin).get("activeItem"))'; }
hijack() { echo "{id: 901, kind: 'eval', script: 'app.project.activeItem.name = \\'Hijacked $1\\''}"; }
dropped_lines() { grep -c "\[LMV UI\] web message dropped: it came from \"$1" "$work/host.err"; }
dropped_once() { [ "$(dropped_lines "$1")" -eq 1 ]; }
name_before=$(item_name)
check "a frame of the page posts an eval through its own bridge" page_is "(function () {
    var frame = document.createElement('iframe');
    document.body.appendChild(frame);
    var w = frame.contentWindow, message = $(hijack frame);
    if (w.chrome && w.chrome.webview) w.chrome.webview.postMessage(message);
    else if (typeof w.__lmvRuntimePost === 'function') w.__lmvRuntimePost(JSON.stringify(message));
    else return 'no bridge in the frame';
    return 'posted';
})()" '"posted"'
check "one line says it was dropped" eventually dropped_once about:blank
check "and nothing ran" test "$(item_name)" = "$name_before"
# Documents the view itself opens: a data: document and a local file that is not the page.
posting_page() { echo "<title>elsewhere</title><script>chrome.webview.postMessage($(hijack "$1"))</script>"; }
navigate() { control "{\"op\":\"pageNavigate\",\"url\":$(/usr/bin/python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$1")}"; }
check "a data: document in the panel posts an eval" \
    navigate "data:text/html,$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$(posting_page data)")"
check "one line says it was dropped" eventually dropped_once data:
check "and nothing ran" test "$(item_name)" = "$name_before"
posting_page file >"$work/not-ours.html"
check "a local file that is not the page posts an eval" navigate "file://$work/not-ours.html"
check "one line says it was dropped" eventually dropped_once file:
check "and nothing ran" test "$(item_name)" = "$name_before"
navigate "https://lumivane-tools.example/bridge_test.html" >/dev/null
eventually page_is "document.title" '"Bridge test"' >/dev/null
check "back on the page, the bridge answers it" page_is "$(eval_script "'1 + 1'")" '"2"'
check "and, the host's queue run, none of the dropped scripts ran" test "$(item_name)" = "$name_before"

echo "== the services and the pairing store through the bridge"
http() { echo "fetch('http://127.0.0.1:8254$1').then(function (r) { return r.json(); })"; }
phone() { APPDATA="$work/phone" "$linux_bin/lumivane-phone" --server 127.0.0.1 --name Anna "$@"; }
page "$(http "/server?on=1")" >/dev/null
check "/server on=1 starts the phone services" eventually curl -sf http://127.0.0.1:8254/info
code=$(page "$(http /pairing).then(function (j) { return j.code; })" | grep -o '[0-9]\{4\}')
check "the page reads the pairing code" test -n "$code"
check "the phone pairs with the code the page shows" phone pair --code "$code"
check "and is known to the store" phone cameras
new_code=$(page "$(http "/pairing?renew=1").then(function (j) { return j.code; })" | grep -o '[0-9]\{4\}')
check "New code gives another code" test -n "$new_code" -a "$new_code" != "$code"
check "which the store holds: a second phone pairs with it" \
    env APPDATA="$work/phone2" "$linux_bin/lumivane-phone" --server 127.0.0.1 --name Ben pair --code "$new_code"
page "$(http "/pairing?forget=1")" >/dev/null
check "Forget phones empties the store: the phone is refused" eventually bash -c "! APPDATA='$work/phone' '$linux_bin/lumivane-phone' --server 127.0.0.1 --name Anna cameras"
page "$(http "/server?on=0")" >/dev/null
check "/server on=0 stops the services" eventually bash -c '! curl -sf http://127.0.0.1:8254/info'
page "$(http "/server?on=1")" >/dev/null
check "and on=1 brings them back" eventually curl -sf http://127.0.0.1:8254/info

echo "== Chromium killed mid-session"
pkill -9 -f -- "--user-data-dir=$work/lmv-webview-" 2>/dev/null
check "the page is gone" eventually bash -c "! grep -q '\"ok\": true' <<<\"\$(page 1)\""
check "the panel's host keeps answering" control '{"op":"state"}'
check "the phone services keep answering" curl -sf http://127.0.0.1:8254/info
check "the host ends cleanly" stop_host
check "no Chromium process is left" eventually browsers_are 0

echo "== detach during a start, and the plug-in's end"
start_host
control '{"op":"panel","show":true}' >/dev/null
control '{"op":"panel","show":false}' >/dev/null
control '{"op":"panel","show":true}' >/dev/null
# The second start follows the first one's teardown: on a loaded machine, Wine takes its time.
eventually_slow page_ready >/dev/null 2>&1
check "the page of the second start loads" page_is "window.__lmvNativeHost" true
check "the first start's browser is gone: one browser runs" eventually browsers_are 1
check "a screenshot of the page is saved" control "{\"op\":\"pageScreenshot\",\"path\":\"$work/page.png\"}"
check "as a PNG" bash -c "head -c 8 '$work/page.png' | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a'"
check "the host ends cleanly" stop_host
check "the death hook leaves no Chromium process" eventually_slow browsers_are 0

echo "== a missing Chromium"
LMV_CHROMIUM=$work/no-chromium start_host --show-panel
# The panel's notice line: the text panel view logs it; the Windows panel shows it.
notice_says() {
    if [ $windows -eq 1 ]; then
        control '{"op":"panelChildren"}' | /usr/bin/python3 -c '
import json, sys
notice = next(c for c in json.load(sys.stdin)["children"] if c["id"] == 1008)
sys.exit(0 if notice["visible"] and notice["text"].startswith(sys.argv[1]) else 1)' "$1"
    else
        logged "$1"
    fi
}
check "the panel goes native with the runtime's message" \
    eventually notice_says "Camera Moves, Path and Stabilizer need the Microsoft Edge WebView2 Runtime."
check "and the phone services run" eventually curl -sf http://127.0.0.1:8254/info
check "the host ends cleanly" stop_host

echo "== a browser that never answers"
# It tells its version, then never says a word on its pipe.
printf '#!/bin/sh\n[ "$1" = --version ] && { echo "Chromium 1.0"; exit 0; }\nexec sleep 601\n' \
    >"$work/silent-chromium"
chmod +x "$work/silent-chromium"
LMV_CHROMIUM=$work/silent-chromium LMV_WEBVIEW_START_TIMEOUT_MS=2000 start_host --show-panel
check "the host answers while the browser is silent" control '{"op":"state"}'
check "the panel gives up on it and goes native" \
    eventually notice_says "The camera tools couldn't start (WebView2 error 0x80004005)."
check "with the phone services running" eventually curl -sf http://127.0.0.1:8254/info
check "the host ends cleanly" stop_host
check "and the silent program is ended" eventually bash -c "! pgrep -f '^sleep 601'"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
