#!/usr/bin/env bash
# The plug-in's idle cost: main-thread time per idle call (Google Benchmark, services stopped
# and running with no phone), and hostsim's CPU use over LMV_BENCH_SECONDS of idling with the
# panel open and the services running. Runs in a private loopback-only network namespace.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_build lmv_idle_bench hostsim Lumivane
seconds=${LMV_BENCH_SECONDS:-10}

exec unshare --net bash -s "$build" "$seconds" <<'INNER'
set -euo pipefail
build=$1 seconds=$2
ip link set lo up
work=$(mktemp -d)
export APPDATA=$work LMV_LOG=off
trap 'rm -rf "$work"' EXIT
"$build/bin/lmv_idle_bench" --benchmark_min_time=1
# hostsim reports the services from the plug-in's own lines, so those stay on here.
LMV_LOG= "$build/bin/hostsim" --show-panel >"$work/out" 2>/dev/null &
pid=$!
until grep -q "phone server started" "$work/out" 2>/dev/null; do sleep 0.05; done
ticks=$(getconf CLK_TCK)
before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep "$seconds"
after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
kill -TERM "$pid"
wait "$pid" || true
awk -v t=$((after - before)) -v hz="$ticks" -v s="$seconds" \
    'BEGIN { printf "hostsim idle with services running: %.2f%% of one core (%.2f s CPU in %d s)\n", 100 * t / hz / s, t / hz, s }'
INNER
