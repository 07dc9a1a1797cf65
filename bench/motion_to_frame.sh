#!/usr/bin/env bash
# Motion to frame, end to end, through hostsim with the plug-in (Release): p50 and p99 from a
# phone's datagram to the first frame it receives that shows the new orientation, and the
# frames per second each phone receives, with 1, 4 and 8 phones streaming; beside them, the
# plug-in's own figure for each phone as the tools page shows it (p50/p95, arrival to the end
# of the frame's write). Runs in a private loopback-only network namespace;
# LMV_BENCH_SECONDS per phone count (default 10).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_build lmv_motion_to_frame_bench hostsim Lumivane lmv_webview_runtime
seconds=${LMV_BENCH_SECONDS:-10}

exec unshare --net bash -s "$build" "$seconds" "$root" <<'INNER'
set -euo pipefail
build=$1 seconds=$2 root=$3
ip link set lo up
work=$(mktemp -d)
export APPDATA=$work LOCALAPPDATA=$work/local TMPDIR=$work LMV_LOG=off
trap 'kill $pid 2>/dev/null; pkill -f -- "--user-data-dir=$work/" || true; rm -rf "$work"' EXIT
page_ready() {
    PYTHONPATH=$root/tests/support /usr/bin/python3 -c '
import sys
from hostsim_control import control
a = control(18371, {"op": "pageEval", "expression": "!!window.LmvPlugin"})
sys.exit(0 if a.get("value") is True else 1)' 2>/dev/null
}
for phones in 1 4 8; do
    LMV_LOG= "$build/bin/hostsim" --show-panel --control tcp:18371 \
        --web-runtime "$build/bin/webview_runtime/WebView2Loader.dll" >"$work/out" 2>/dev/null &
    pid=$!
    until grep -q "phone server started" "$work/out" 2>/dev/null; do sleep 0.05; done
    until page_ready; do sleep 0.2; done
    "$build/bin/lmv_motion_to_frame_bench" "$phones" "$seconds" 18371
    kill -TERM "$pid"
    wait "$pid" || true
done
INNER
