#!/usr/bin/env bash
# The host's main-thread time per pass, stage by stage, with 1, 4 and 8 phones streaming
# (Google Benchmark, Release build). Runs in a private loopback-only network namespace.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_build lmv_host_pass_bench

exec unshare --net bash -s "$build" <<'INNER'
set -euo pipefail
ip link set lo up
work=$(mktemp -d)
export APPDATA=$work LMV_LOG=off
trap 'rm -rf "$work"' EXIT
"$1/bin/lmv_host_pass_bench" --benchmark_min_time=0.5
INNER
