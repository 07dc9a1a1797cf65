#!/usr/bin/env bash
# 1, 4 and 8 simulated phones watching lumivane-serve's 30 fps stream at once: frames per
# second received per phone, the time from pushFrame to a complete frame at the phone
# (p50, p99, from the push time lumivane-serve writes into each frame), and lumivane-serve's
# CPU time per delivered frame. Runs in a private loopback-only namespace; each phone sends
# from its own loopback address (the server keeps one stream per address).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_build lumivane-serve lumivane-phone
seconds=${LMV_BENCH_SECONDS:-10}

exec unshare --net bash -s "$build" "$seconds" <<'INNER'
set -euo pipefail
build=$1 seconds=$2
ip link set lo up
work=$(mktemp -d)
export APPDATA=$work LMV_LOG=off
"$build/bin/lumivane-serve" >"$work/serve.out" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
until grep -q "Pairing code" "$work/serve.out"; do sleep 0.05; done
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$server/stat"; }

printf '%-7s %-22s %-12s %-12s %-14s\n' phones "fps per phone (min-max)" "p50 ms" "p99 ms" "CPU us/frame"
for phones in 1 4 8; do
    before=$(cpu)
    for i in $(seq 1 "$phones"); do
        "$build/bin/lumivane-phone" --server 127.0.0.1 --source "127.0.1.$i" --name "bench$i" \
            stream --seconds "$seconds" >"$work/phone$i.out" 2>&1 &
    done
    wait $(jobs -p | grep -v "^$server$") 2>/dev/null || true
    after=$(cpu)
    awk -v phones="$phones" -v cpu=$((after - before)) -v ticks="$ticks" '
        { for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
          fps = v["fps"]; frames += v["frames"]
          if (min == "" || fps < min) min = fps; if (fps > max) max = fps
          p50 += v["latency_ms_p50"]; if (v["latency_ms_p99"] > p99) p99 = v["latency_ms_p99"] }
        END { printf "%-7d %-22s %-12.3f %-12.3f %-14.0f\n", phones, min "-" max, p50 / NR, p99,
              cpu / ticks * 1e6 / frames }' "$work"/phone*.out
    rm -f "$work"/phone*.out
done
echo "(p50: mean of the phones' medians; p99: the worst phone's; CPU: lumivane-serve user+system"
echo " time over all frames delivered, including drawing and encoding the pattern once per frame)"
INNER
