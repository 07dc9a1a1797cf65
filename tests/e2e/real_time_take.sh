#!/usr/bin/env bash
# A take in real time, end to end: hostsim with the plug-in in web mode (the scriptable
# loader standing in for the web view's runtime, the page's messages written to its inbox),
# the page switching the server on and takes to real time through the bridge, and a phone
# (lumivane-phone) that records three seconds of a hand-held move. The take must span three
# seconds of the composition, one keyframe set per frame, as it was performed.
# Usage: real_time_take.sh BIN_DIR SCRIPTABLE_LOADER
set -uo pipefail
bin=$1 loader=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
passed=0 failed=0 host_pid=""
port=18340

cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
check() {  # description, command...
    local what=$1
    shift
    if "$@" >>"$work/checks.log" 2>&1; then
        passed=$((passed + 1)); echo "ok   $what"
    else
        failed=$((failed + 1)); echo "FAIL $what"; tail -5 "$work/checks.log" | sed 's/^/     /'
    fi
}
eventually() { for _ in $(seq 1 50); do "$@" && return 0; sleep 0.2; done; return 1; }
saw() { grep -q -- "$1" "$work/host.out"; }
recorded() { grep -qF -- "$1" "$work/record"; }
composition() { /usr/bin/python3 "$here/composition.py" "$port" "$@"; }
page() { echo "$1" >>"$work/inbox"; }

# The plug-in installed with its resources, the runtime beside them.
mkdir -p "$work/app"
cp "$bin"/Lumivane.* "$work/app/"
cp -r "$bin/Lumivane_Resources" "$work/app/"
cp "$loader" "$work/app/Lumivane_Resources/WebView2Loader.dll"
: >"$work/inbox"
APPDATA=$work/computer LMV_LOADER_SCRIPT=auto LMV_LOADER_INBOX=$work/inbox \
    LMV_LOADER_RECORD=$work/record "$bin/hostsim" --plugin "$(ls "$work"/app/Lumivane.*)" \
    --show-panel --control "tcp:$port" >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
check "the panel shows the camera tools page" \
    eventually recorded "webview Navigate https://lumivane-tools.example/index.html"
page '{"kind":"http","path":"/server","query":"on=1","id":1}'
page '{"kind":"http","path":"/takes","query":"realtime=1","id":2}'
check "the page switches the phone server on" \
    eventually recorded 'PostWebMessageAsJson {"id":1,"res":"{\"running\":true,\"port\":8254}"}'
check "and takes to real time" eventually recorded 'PostWebMessageAsJson {"id":2,"res":"{\"realtime\":true}"}'
# In web mode the page shows the pairing code; it reads it from the bridge.
page '{"kind":"http","path":"/pairing","query":"","id":3}'
check "the page reads the pairing code" eventually recorded '{"id":3,"res":"{\"running\":true,\"code\":\"'
code=$(grep -o '"id":3,"res":"{\\"running\\":true,\\"code\\":\\"[0-9]*' "$work/record" | grep -o '[0-9]*$')

phone() { APPDATA="$work/phone" "$bin/lumivane-phone" --server 127.0.0.1 --name Anna "$@"; }
check "the phone pairs with it" phone pair --code "$code"
check "and names its camera" phone register --camera "Cam A"
phone move --camera "Cam A" --path pan --seconds 6 >"$work/move.out" 2>&1 &
mover=$!
check "the phone moves at 60 Hz" eventually grep -q "move: 1 of 6 s" "$work/move.out"
check "a take starts" phone record start
sleep 3
check "and stops three seconds later" phone record stop
wait "$mover"
check "the take spans three seconds of the composition" composition span "Cam A" 3 0.3
check "one keyframe set per frame: about 90" composition count "Cam A" 90 10
composition quit >/dev/null 2>&1
wait "$host_pid"; host_pid=""
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
