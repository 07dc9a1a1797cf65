#!/usr/bin/env bash
# A whole phone session against lumivane-serve, driven by lumivane-phone:
#   loopback  both programs in this (loopback-only) namespace; the phone names the address
#   lan       the server in a "computer" namespace, the phone in a "phone" namespace joined
#             by a veth pair: the phone discovers the computer by mDNS and must pair
# Usage: phone_session.sh loopback|lan BIN_DIR
set -uo pipefail
mode=$1
bin=$2
work=$(mktemp -d)
passed=0 failed=0
server_pid=""
on_server=() on_phone=()
suffix=$$

cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
    lan_namespaces_remove
    rm -rf "$work"
}
trap cleanup EXIT

check() {  # description, command...
    local what=$1
    shift
    if "$@" >>"$work/checks.log" 2>&1; then
        passed=$((passed + 1))
        echo "ok   $what"
    else
        failed=$((failed + 1))
        echo "FAIL $what"
    fi
}
saw() { grep -q -- "$1" "$work/serve.out"; }
wait_for() {  # pattern, seconds
    local deadline=$((SECONDS + $2))
    until saw "$1"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}

source "$(dirname "${BASH_SOURCE[0]}")/lan_namespaces.sh"
[ "$mode" = lan ] && lan_namespaces_make "$suffix"

APPDATA=$work/computer LMV_LOG=off "${on_server[@]}" "$bin/lumivane-serve" >"$work/serve.out" 2>&1 &
server_pid=$!
check "lumivane-serve prints the pairing code" wait_for "Pairing code: [0-9][0-9][0-9][0-9]" 5
code=$(grep -o 'Pairing code: [0-9]*' "$work/serve.out" | tail -n 1 | awk '{print $3}')

phone() { APPDATA=$work/phone "${on_phone[@]}" "$bin/lumivane-phone" --name "E2E Phone" "$@"; }
refused() { ! "$@"; }
discovers_computer() {
    phone discover --seconds 2 |
        grep -F "Lumivane - After Effects	$server_address:8254	controlPort=8255"
}
frames_are_jpeg() {
    [ "$(ls "$work/frames"/frame-*.jpg | wc -l)" -eq 30 ] &&
        head -c 2 "$work/frames/frame-00001.jpg" | od -An -tx1 | grep -q 'ff d8'
}
timeline_playing() { phone "${server[@]}" timeline | grep -q '"playing":true'; }
stopped_cleanly() {
    wait "$server_pid" 2>/dev/null
    saw stopping
}

if [ "$mode" = lan ]; then
    check "discover finds the computer by mDNS" discovers_computer
    check "an unpaired phone is told to pair" refused phone info
    server=()  # found by discovery from here on
else
    server=(--server 127.0.0.1)
fi

check "a wrong code is refused" refused phone "${server[@]}" pair --code x
check "pairing with the printed code" phone "${server[@]}" pair --code "$code"
check "the computer saw the pairing" wait_for "paired: E2E Phone" 3
check "info after pairing" phone "${server[@]}" info
check "register" phone "${server[@]}" register --camera "Cam A"
check "the computer saw the registration" wait_for 'registered: E2E Phone camera "Cam A"' 3
phone "${server[@]}" stream --frames 30 --save "$work/frames" >"$work/stream.out" 2>&1
check "30 frames streamed" grep -q "frames=30 " "$work/stream.out"
check "the frames are JPEG images" frames_are_jpeg
check "and ffmpeg made a video of them" test -s "$work/frames/take.mp4"
check "the computer saw the stream open and close" wait_for "stream closed: .* name=E2E Phone" 3
check "motion" phone "${server[@]}" motion --rate 50 --seconds 1.5
check "the computer saw the motion" wait_for "motion .*: pitch=" 3
check "motion reset" phone "${server[@]}" motion --reset
check "the computer saw the reset" wait_for "motion .*: reset" 3
check "lens values" phone "${server[@]}" lens --zoom 35 --aperture 2.8 --dof on
check "the computer saw the lens values" wait_for "lens: zoom=35.00 .*aperture=2.80 .*dof=on device=E2E Phone" 3
check "timeline play" phone "${server[@]}" timeline play
check "timeline seek" phone "${server[@]}" timeline seek 2.5
check "the computer saw timeline play" saw "timeline: play"
check "the computer saw timeline seek" saw "timeline: seek 2.500"
check "the timeline answers" timeline_playing
check "record start" phone "${server[@]}" record start
check "the computer saw the record command" wait_for "record: start" 3
kill -INT "$server_pid"
check "lumivane-serve stops cleanly" stopped_cleanly
server_pid=""

if [ $failed -gt 0 ]; then
    echo "--- lumivane-serve output"; cat "$work/serve.out"
    echo "--- check output"; tail -n 40 "$work/checks.log"
fi
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
