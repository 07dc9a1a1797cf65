#!/usr/bin/env bash
# The phone server under an unpaired attacker on the LAN, one attack at a time: 50 idle
# connections, 1,000 dripping POST /pair connections, 200 stalled stream readers. A paired
# LAN phone meanwhile polls GET /timeline (p50/p99) and watches the 30 fps stream (fps);
# the server reports how long one push held its pushing thread and its peak threads and
# descriptors. Runs in a private namespace joined to a "phone" namespace by a veth pair;
# every connection stays on this machine and every loop ends after LMV_BENCH_SECONDS.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
lmv_ensure_packages "${LMV_BUILD_PACKAGES[@]}" iproute2 python3 libgtest-dev libgmock-dev libbenchmark-dev >&2
build=${LMV_BENCH_BUILD:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLMV_TESTS=OFF -DLMV_BENCH=ON >/dev/null
cmake --build "$build" --target lmv_server_load_host >/dev/null
seconds=${LMV_BENCH_SECONDS:-10}

exec unshare --net bash -s "$build" "$seconds" "$root/bench/server_load_peers.py" <<'INNER'
set -euo pipefail
build=$1 seconds=$2 peers=$3
ip link set lo up
phone=lmv-load-$$
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null || true
    ip netns del "$phone" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
ip netns add "$phone"
ip link add lmvload0 type veth peer name lmvload1 netns "$phone"
ip addr add 10.231.0.1/24 dev lmvload0
ip link set lmvload0 up
ip -n "$phone" addr add 10.231.0.2/24 dev lmvload1   # the attacker
ip -n "$phone" addr add 10.231.0.3/24 dev lmvload1   # the paired phone
ip -n "$phone" link set lmvload1 up
ip -n "$phone" link set lo up
export APPDATA=$work LMV_LOG=off
ulimit -n 4096

run() {  # scenario name, attack kind or "none"
    "$build/bin/lmv_server_load_host" 18254 >"$work/server.out" 2>&1 &
    server=$!
    until grep -q "^code" "$work/server.out" 2>/dev/null; do sleep 0.05; done
    code=$(awk '/^code/ {print $2}' "$work/server.out")
    attacker=""
    case $2 in
        none) ;;
        stall) /usr/bin/python3 "$peers" attack stall 127.0.0.1 18254 $((seconds + 2)) >"$work/attack.out" &
               attacker=$! ;;
        *) ip netns exec "$phone" /usr/bin/python3 "$peers" attack "$2" 10.231.0.1 18254 \
               $((seconds + 2)) >"$work/attack.out" &
           attacker=$! ;;
    esac
    sleep 1
    measured=$(ip netns exec "$phone" /usr/bin/python3 "$peers" measure 10.231.0.1 18254 \
        "$seconds" "$code" 10.231.0.3)
    [ -n "$attacker" ] && wait "$attacker"
    kill -TERM "$server"
    wait "$server" 2>/dev/null || true
    server=""
    printf '%-10s %s %s %s\n' "$1" "$measured" "$(grep pushes= "$work/server.out")" \
        "$(cat "$work/attack.out" 2>/dev/null)"
    rm -f "$work/attack.out"
}
echo "${seconds}s per scenario; paired LAN phone 10.231.0.3, attacker 10.231.0.2 (stall: loopback)"
run baseline none
run idle idle
run drip drip
run stall stall
INNER
