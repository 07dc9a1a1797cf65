#!/usr/bin/env bash
# The README's walkthrough as a test: hostsim with the plug-in and the demo project, and a
# phone (lumivane-phone) that pairs, names its camera, moves while streaming, records a take,
# scrubs the timeline; the composition is read back through hostsim's control channel.
#   loopback  hostsim and the phone in this loopback-only namespace
#   lan       hostsim in a "computer" namespace, the phone in a "phone" namespace joined by
#             a veth pair: the phone discovers the computer by mDNS and pairs with the code
#   windows   hostsim.exe with Lumivane.aex under Wine (on Xvfb), the Linux phone on loopback
# Usage: walkthrough.sh loopback|lan BIN_DIR | walkthrough.sh windows WINDOWS_BIN LINUX_BIN
set -uo pipefail
mode=$1 bin=$2 linux=${3:-$2}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
passed=0 failed=0 host_pid="" xvfb_pid="" suffix=$$
on_server=() on_phone=()
port=18330

cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    [ "$mode" = windows ] && wineserver -k >/dev/null 2>&1
    wait 2>/dev/null
    lan_namespaces_remove
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/checks.sh"
saw() { grep -q -- "$1" "$work/host.out"; }
# Streams hostsim has seen start so far; more_streams N holds once another one started.
streams_seen() { grep -c "hostsim: .* is watching " "$work/host.out"; }
more_streams() { [ "$(streams_seen)" -gt "$1" ]; }
composition() { "${on_server[@]}" /usr/bin/python3 "$here/composition.py" "$port" "$@"; }

source "$(dirname "${BASH_SOURCE[0]}")/lan_namespaces.sh"
[ "$mode" = lan ] && lan_namespaces_make "$suffix"

if [ "$mode" = windows ]; then
    wine_prefix_and_display
    APPDATA= wine "$bin/hostsim.exe" --plugin "$bin/Lumivane.aex" --show-panel \
        --control "tcp:$port" >"$work/host.out" 2>"$work/host.err" &
else
    APPDATA=$work/computer "${on_server[@]}" "$bin/hostsim" --show-panel --control "tcp:$port" \
        >"$work/host.out" 2>"$work/host.err" &
fi
host_pid=$!
check "hostsim starts the plug-in's phone server" eventually saw "hostsim: phone server started on TCP 8254"
check "hostsim prints the pairing code" eventually saw "hostsim: pairing code [0-9][0-9][0-9][0-9]"
code=$(grep -o 'pairing code [0-9]*' "$work/host.out" | tail -n 1 | awk '{print $3}')

server=(--server 127.0.0.1)
[ "$mode" = lan ] && server=()
# env and ip netns exec both exec, so a phone started in the background is that process.
phone_cmd=(env APPDATA="$work/phone" "${on_phone[@]}" "$linux/lumivane-phone" "${server[@]}" --name Anna)
phone() { "${phone_cmd[@]}" "$@"; }
camera_listed() { phone cameras | grep -q "\"$1\""; }
wrong=$([ "$code" = 0000 ] && echo 1111 || echo 0000)
check "a wrong code is refused with a clear message" \
    bash -c '! "$@" 2>&1 | grep -q "wrong pairing code" && exit 1; ! "$@" >/dev/null 2>&1' _ \
    env APPDATA="$work/wrong" "${on_phone[@]}" "$linux/lumivane-phone" "${server[@]}" --name Mallory pair --code "$wrong"
check "the phone pairs with the code" phone pair --code "$code"
check "hostsim reports the pairing" eventually saw "hostsim: phone Anna ([0-9.]*) paired"
check "the phone names its camera" phone register --camera "Cam A"
check "the phone moves while it watches" phone move --camera "Cam A" --path pan --seconds 3 --save "$work/take"
check "it kept what it saw" test -s "$work/take/frame-00010.jpg"
first=$work/take/frame-00001.jpg
last=$(ls "$work/take"/frame-*.jpg | tail -n 1)
check "the view changed as it moved" bash -c '! cmp -s "$1" "$2"' _ "$first" "$last"
check "the camera layer exists" composition camera "Cam A"
check "the camera follows the motion" composition moved "Cam A"
check "the camera list names it" camera_listed "Cam A"

before=$(streams_seen)
"${phone_cmd[@]}" move --camera "Cam A" --path orbit --seconds 4 >/dev/null 2>&1 &
mover=$!
check "the phone streams while it moves" eventually more_streams "$before"
check "a take starts" phone record start
check "the take records while the phone moves" eventually composition keys "Cam A" 5
check "and stops" phone record stop
wait "$mover"
check "the take left keyframes on the camera" composition keys "Cam A" 5
check "the take moved the timeline on" composition after 0.1
check "the phone scrubs the timeline" phone timeline seek 2
check "the composition time follows" eventually composition time 2

# What a person sees when things go wrong.
before=$(streams_seen)
"${phone_cmd[@]}" stream --seconds 30 >"$work/gone.out" 2>&1 &
streamer=$!
check "a phone watches the stream" eventually more_streams "$before"
"${phone_cmd[@]}" move --seconds 30 >"$work/ctrlc.out" 2>&1 &
mover=$!
check "a long take is under way" eventually grep -q "move: 1 of 30 s" "$work/ctrlc.out"
kill -INT "$mover"
wait "$mover"; status=$?
check "Ctrl-C ends a take with status 130" test "$status" -eq 130
check "and says so without a trace" bash -c 'grep -q "lumivane-phone: interrupted" "$1" && ! grep -qi "traceback\|abort\|terminate" "$1"' _ "$work/ctrlc.out"
composition quit >/dev/null 2>&1
wait "$host_pid"; host_pid=""
wait "$streamer"; status=$?
check "a server that goes away mid-stream is reported" bash -c '[ "$1" -eq 1 ] && grep -q "the server closed the stream" "$2"' _ "$status" "$work/gone.out"
check "hostsim released every suite and handle" saw "hostsim: exit: every suite and handle was released"
if [ "$mode" = lan ]; then
    check "with no computer on the network the phone says so" bash -c \
        '"$@" info 2>&1 | grep -q "no Lumivane computer found"' _ \
        env APPDATA="$work/phone" "${on_phone[@]}" "$linux/lumivane-phone"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
