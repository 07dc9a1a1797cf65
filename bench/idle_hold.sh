#!/usr/bin/env bash
# The host's main thread per idle call with the camera tools page open and a take in real
# time, on a 100,000-layer project and on a 30-minute composition (Release, Chromium through
# our runtime, a loopback-only network namespace). LMV_BENCH_SECONDS sets the window (30).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
lmv_ensure_packages "${LMV_WEB_PACKAGES[@]}" >&2
bench_build hostsim Lumivane lmv_webview_runtime lmv_resources lumivane-phone
exec unshare --net bash -c 'ip link set lo up; /usr/bin/python3 "$0/bench/idle_hold.py" "$1" "$0"' \
    "$root" "$build"
