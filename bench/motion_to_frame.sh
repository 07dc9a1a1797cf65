#!/usr/bin/env bash
# Motion to frame, end to end, through hostsim with the plug-in (Release): p50 and p99 from a
# phone's datagram to the first frame it receives that shows the new orientation, and the
# frames per second each phone receives, with 1, 4 and 8 phones streaming. Runs in a private
# loopback-only network namespace; LMV_BENCH_SECONDS per phone count (default 10).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_build lmv_motion_to_frame_bench hostsim Lumivane
seconds=${LMV_BENCH_SECONDS:-10}

exec unshare --net bash -s "$build" "$seconds" <<'INNER'
set -euo pipefail
build=$1 seconds=$2
ip link set lo up
work=$(mktemp -d)
export APPDATA=$work LMV_LOG=off
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
for phones in 1 4 8; do
    LMV_LOG= "$build/bin/hostsim" --show-panel >"$work/out" 2>/dev/null &
    pid=$!
    until grep -q "phone server started" "$work/out" 2>/dev/null; do sleep 0.05; done
    "$build/bin/lmv_motion_to_frame_bench" "$phones" "$seconds"
    kill -TERM "$pid"
    wait "$pid" || true
done
INNER
