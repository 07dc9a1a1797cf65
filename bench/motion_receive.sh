#!/usr/bin/env bash
# The motion receiver against a bare receive loop, alone and under an untrusted flood, in a
# private loopback namespace with one extra (untrusted) address on lo.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
lmv_ensure_packages "${LMV_BUILD_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev >&2
build=${LMV_BENCH_BUILD:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLMV_TESTS=OFF -DLMV_BENCH=ON >/dev/null
cmake --build "$build" --target lmv_motion_bench >/dev/null
seconds=${LMV_BENCH_SECONDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unshare --net bash -c "ip link set lo up && ip addr add 10.99.0.1/32 dev lo &&
    LMV_LOG=off APPDATA='$work' '$build/bin/lmv_motion_bench' $seconds 10.99.0.1"
