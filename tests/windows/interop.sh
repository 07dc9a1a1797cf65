#!/usr/bin/env bash
# The two builds meet over loopback: lumivane-serve.exe under Wine paired, streamed and
# driven by the Linux lumivane-phone, and the Windows lumivane-phone.exe against the Linux
# lumivane-serve.
set -euo pipefail
windows=$1 linux=$2
source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"
server=""
code_of() { grep -o 'Pairing code: [0-9]\{4\}' "$1" | tail -1 | cut -d' ' -f3; }
wait_for_code() {
    for _ in $(seq 1 240); do [ -n "$(code_of "$1")" ] && return 0; sleep 0.25; done
    return 1
}

# The Windows server, the Linux phone (from another loopback address, so it must pair).
mkdir -p "$work/win" "$work/linux"
wine "$windows/lumivane-serve.exe" --port 18254 --motion-port 18255 >"$work/serve-win.out" 2>&1 &
server=$!
pids+=("$server")
check "lumivane-serve.exe starts under Wine" wait_for_code "$work/serve-win.out"
phone=(env APPDATA="$work/linux" "$linux/lumivane-phone" --server 127.0.0.1:18254)
check "the Linux phone reads GET /info" bash -c '"$@" info | grep -q "\"controlPort\":18255"' _ "${phone[@]}"
check "the Linux phone pairs" "${phone[@]}" pair --code "$(code_of "$work/serve-win.out")"
check "the Linux phone receives frames" "${phone[@]}" stream --frames 3 --save "$work/frames"
check "the frames are JPEG files" bash -c 'ls "$1"/*.jpg >/dev/null' _ "$work/frames"
# Encoded by the imaging component; decoded here by ffmpeg at the pattern's size.
# A glob, not `ls | head`: head's early exit can end ls with SIGPIPE, which pipefail and -e
# would take for a failure of the whole script.
frames=("$work/frames"/*.jpg)
first=${frames[0]}
size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$first" 2>/dev/null || true)
check "ffmpeg decodes a frame of 480x270 ($size)" test "$size" = "480,270"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
check "its colour bars come out in order (colours and channel order right)" bash -c \
    'ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgb24 - | /usr/bin/python3 "$2" 480 270' \
    _ "$first" "$here/bar_colours.py"
check "the Linux phone drives the timeline" "${phone[@]}" timeline play
kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true
# Nothing of the first half left running; the prefix's server starts again for the second.
wineserver -k >/dev/null 2>&1 || true
wineserver -p

# The Linux server, the Windows phone.
APPDATA="$work/linux-server" "$linux/lumivane-serve" --port 18254 --motion-port 18255 >"$work/serve-linux.out" 2>&1 &
server=$!
pids+=("$server")
check "lumivane-serve starts" wait_for_code "$work/serve-linux.out"
winphone=(wine "$windows/lumivane-phone.exe" --server 127.0.0.1:18254)
check "the Windows phone reads GET /info" bash -c '"$@" info | grep -q "\"controlPort\":18255"' _ "${winphone[@]}"
check "the Windows phone pairs" "${winphone[@]}" pair --code "$(code_of "$work/serve-linux.out")"
echo "$failures failed"
[ "$failures" -eq 0 ]
