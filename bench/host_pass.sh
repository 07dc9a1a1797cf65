#!/usr/bin/env bash
# The host's main-thread time per pass, stage by stage, with 1, 4 and 8 phones streaming
# (Google Benchmark, Release build). Runs in a private loopback-only network namespace.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
lmv_ensure_packages "${LMV_BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev >&2
build=${LMV_BENCH_BUILD:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLMV_TESTS=OFF -DLMV_BENCH=ON >/dev/null
cmake --build "$build" --target lmv_host_pass_bench >/dev/null

exec unshare --net bash -s "$build" <<'INNER'
set -euo pipefail
ip link set lo up
work=$(mktemp -d)
export APPDATA=$work LMV_LOG=off
trap 'rm -rf "$work"' EXIT
"$1/bin/lmv_host_pass_bench" --benchmark_min_time=0.5
INNER
