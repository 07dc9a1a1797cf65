#!/usr/bin/env bash
# A take in real time, end to end: hostsim with the plug-in in web mode (the scriptable
# loader standing in for the web view's runtime, the page's messages written to its inbox),
# the page switching the server on and takes to real time through the bridge, and a phone
# (lumivane-phone) that records three seconds of a hand-held move. The take must span the
# seconds it was performed over, at most one keyframe set per frame.
# Usage: real_time_take.sh BIN_DIR SCRIPTABLE_LOADER
set -uo pipefail
bin=$1 loader=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
port=18340
source "$here/loader_host.sh"

start_host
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
# Each command's request reaches the plug-in some time between its start and its end, so the
# take ran at least from the start command's end to the stop command's start, and at most
# from the one's start to the other's end.
before_start=$(date +%s.%N)
check "a take starts" phone record start
after_start=$(date +%s.%N)
sleep 3
before_stop=$(date +%s.%N)
check "and stops three seconds later" phone record stop
after_stop=$(date +%s.%N)
wait "$mover"
read -r elapsed within < <(/usr/bin/python3 -c '
import sys
t = [float(a) for a in sys.argv[1:]]
shortest, longest = t[2] - t[1], t[3] - t[0]
print((shortest + longest) / 2, (longest - shortest) / 2 + 1 / 30)' \
    "$before_start" "$after_start" "$before_stop" "$after_stop")
# The take spans the time it ran, to a frame, and has at most one set per frame: on a loaded
# machine some frames pass without an idle call.
check "the take spans the time it was performed" composition span "Cam A" "$elapsed" "$within"
frames=$(/usr/bin/python3 -c "import sys; print(round(float(sys.argv[1]) * 30))" "$elapsed")
check "at most one keyframe set per frame" composition between "Cam A" "$((frames / 3))" "$((frames + 3))"
composition quit >/dev/null 2>&1
wait "$host_pid"; host_pid=""
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
