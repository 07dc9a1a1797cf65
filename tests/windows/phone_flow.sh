#!/usr/bin/env bash
# A phone working the composition through hostsim.exe and Lumivane.aex under Wine: the
# Linux lumivane-phone scrubs the timeline, streams the view (encoded by the imaging
# component), records a keyframe set on its own camera and reads the camera list.
set -euo pipefail
windows=$1 linux=$2
source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"
wine_session_display  # the panel is a window in hostsim.exe

APPDATA= wine "$windows/hostsim.exe" --plugin "$windows/Lumivane.aex" --show-panel \
    >"$work/out" 2>"$work/err" &
host=$!
pids+=("$host")
for _ in $(seq 1 240); do grep -q "phone server started" "$work/out" 2>/dev/null && break; sleep 0.25; done
check "hostsim.exe runs Lumivane.aex with its services" grep -q "phone server started" "$work/out"

phone=(env APPDATA="$work/phone" "$linux/lumivane-phone" --server 127.0.0.1 --name "Phone A")
timeline_has() { "${phone[@]}" timeline | grep -q "$1"; }
eventually() { for _ in $(seq 1 100); do "$@" && return 0; sleep 0.1; done; return 1; }
check "a seek reaches the composition" "${phone[@]}" timeline seek 2.5
check "the timeline reports 2.5 s" eventually timeline_has '"currentTime":2.500000'
"${phone[@]}" stream --seconds 3 --save "$work/frames" >/dev/null 2>&1 &
streaming=$!
check "the phone streams" eventually test -s "$work/frames/frame-00001.jpg"
check "a record command while streaming" "${phone[@]}" record single
wait "$streaming" || true
check "the record stepped one frame on" eventually timeline_has '"currentTime":2.533333'
check "the recording created the phone's camera" bash -c '"$@" cameras | grep -q "\"Phone A\""' _ "${phone[@]}"
# A glob, not `ls | head`: head's early exit can end ls with SIGPIPE, which pipefail and -e
# would take for a failure of the whole script.
frames=("$work/frames"/*.jpg)
first=${frames[0]}
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$first" 2>/dev/null || true)
check "frames of the composition at a quarter size ($size)" test "$size" = "480,270"
kill "$host" 2>/dev/null; wait "$host" 2>/dev/null || true
echo "$failures failed"
[ "$failures" -eq 0 ]
