#!/usr/bin/env bash
# Ten-second takes in real time at 23.976, 29.97 and 23.5 fps while a long script holds the
# host's main thread for 1.5 s in the middle (through hostsim's control channel, as a render
# or a dialog would): the pass after the hold keys every frame it missed, so each take has one
# keyframe set on every frame of its span, each at a whole frame of its composition.
# Usage: held_take.sh BIN_DIR SCRIPTABLE_LOADER
set -uo pipefail
bin=$1 loader=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
port=18341
source "$here/loader_host.sh"
control() {  # request (JSON); prints the answer
    /usr/bin/python3 -c 'import json, sys
sys.path.insert(0, sys.argv[1])
from hostsim_control import control
print(json.dumps(control(int(sys.argv[2]), json.loads(sys.argv[3]))))' "$here/../support" "$port" "$1"
}
# A script that keeps the host's main thread for 1.5 s.
hold_host() {
    control '{"op":"script","source":"var t = new Date().getTime(); while (new Date().getTime() - t < 1500) {} 1"}' |
        grep -q '"ok": true'
}

comp() { echo "{\"type\":\"comp\",\"name\":\"$1\",\"fps\":$2,\"duration\":30,\"width\":640,\"height\":360,\"layers\":[]}"; }
echo "{\"active\":\"At 23.976\",\"items\":[$(comp "At 23.976" 23.976),$(comp "At 29.97" 29.97),$(comp "At 23.5" 23.5)]}" \
    >"$work/project.json"
start_host --project "$work/project.json"
check "the panel shows the camera tools page" \
    eventually recorded "webview Navigate https://lumivane-tools.example/index.html"
page '{"kind":"http","path":"/server","query":"on=1","id":1}'
page '{"kind":"http","path":"/takes","query":"realtime=1","id":2}'
page '{"kind":"http","path":"/pairing","query":"","id":3}'
check "takes run in real time" eventually recorded 'PostWebMessageAsJson {"id":2,"res":"{\"realtime\":true}"}'
check "the page reads the pairing code" eventually recorded '{"id":3,"res":"{\"running\":true,\"code\":\"'
code=$(grep -o '"id":3,"res":"{\\"running\\":true,\\"code\\":\\"[0-9]*' "$work/record" | grep -o '[0-9]*$')

phone() { APPDATA="$work/phone" "$bin/lumivane-phone" --server 127.0.0.1 --source 127.0.0.2 --name Anna "$@"; }
check "a phone on 127.0.0.2 pairs" phone pair --code "$code"
check "and names its camera" phone register --camera "Cam A"

for rate in 23.976:24000/1001 29.97:30000/1001 23.5:47/2; do
    name="At ${rate%%:*}" fps=${rate#*:}
    control "{\"op\":\"activate\",\"item\":\"$name\"}" >/dev/null
    phone move --camera "Cam A" --path pan --seconds 13 >"$work/move.out" 2>&1 &
    mover=$!
    check "$name: the phone moves at 60 Hz" eventually grep -q "move: 1 of 13 s" "$work/move.out"
    check "$name: a take starts" phone record start
    sleep 4
    check "$name: a script holds the host's main thread 1.5 s" hold_host
    sleep 4.5
    check "$name: the take stops" phone record stop
    wait "$mover"
    # 10 s of frames, less a little for the commands' own time.
    least=$(/usr/bin/python3 -c "import sys; print(int(9 * eval(sys.argv[1])))" "$fps")
    check "$name: one keyframe set on every frame of the take, on whole frames" \
        composition frames "Cam A" "$fps" "$least"
done
composition quit >/dev/null 2>&1
wait "$host_pid"; host_pid=""
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
