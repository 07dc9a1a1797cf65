#!/usr/bin/env bash
# The motion receiver against a bare receive loop, alone and under an untrusted flood, in a
# private loopback namespace with one extra (untrusted) address on lo.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_build lmv_motion_bench
seconds=${LMV_BENCH_SECONDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unshare --net bash -c "ip link set lo up && ip addr add 10.99.0.1/32 dev lo &&
    LMV_LOG=off APPDATA='$work' '$build/bin/lmv_motion_bench' $seconds 10.99.0.1"
