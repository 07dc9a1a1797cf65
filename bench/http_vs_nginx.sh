#!/usr/bin/env bash
# Requests per second and latency of GET /info and GET /timeline (Connection: close) under
# wrk, next to nginx answering a fixed body of the same size, in one run on this machine.
# Everything runs in a private loopback-only network namespace.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
lmv_ensure_packages "${LMV_BUILD_PACKAGES[@]}" "${LMV_BENCH_PACKAGES[@]}" libgtest-dev libgmock-dev libbenchmark-dev >&2
build=${LMV_BENCH_BUILD:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLMV_TESTS=OFF -DLMV_BENCH=ON >/dev/null
cmake --build "$build" --target lmv_http_bench_server >/dev/null
duration=${LMV_BENCH_SECONDS:-10}
connections=${LMV_BENCH_CONNECTIONS:-16}

exec unshare --net bash -s "$build" "$duration" "$connections" <<'INNER'
set -euo pipefail
build=$1 duration=$2 connections=$3
ip link set lo up
work=$(mktemp -d)
export LMV_LOG=off APPDATA=$work
"$build/bin/lmv_http_bench_server" 18254 >"$work/server.out" 2>&1 &
server=$!
until grep -q ready "$work/server.out" 2>/dev/null; do sleep 0.05; done

# Bodies of the same size as ours, served by nginx from memory.
info=$(curl -s http://127.0.0.1:18254/info | tr -d '\n')
timeline=$(curl -s http://127.0.0.1:18254/timeline)
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  server {
    listen 127.0.0.1:18080;
    location = /info { default_type application/json; return 200 '$info'; }
    location = /timeline { default_type application/json; return 200 '$timeline'; }
  }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" >/dev/null 2>&1 &
nginxPid=$!
# Whatever happens below, neither server outlives the benchmark.
trap 'kill "$server" "$nginxPid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
sleep 0.5

measure() {  # label key url
    local out
    out=$(wrk -t2 -c"$connections" -d"${duration}s" --latency -H 'Connection: close' "$3")
    local rps p50 p99
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    p50=$(awk '$1=="50%" {print $2}' <<<"$out")
    p99=$(awk '$1=="99%" {print $2}' <<<"$out")
    printf '%-22s %12s req/s   p50 %-9s p99 %-9s\n' "$1" "$rps" "$p50" "$p99"
    echo "$rps" >"$work/$2.rps"
}
echo "wrk: ${duration}s, $connections connections, Connection: close, loopback, 2 cores"
for path in info timeline; do
    measure "lumivane /$path" "lumivane_$path" "http://127.0.0.1:18254/$path"
    measure "nginx /$path" "nginx_$path" "http://127.0.0.1:18080/$path"
    awk -v a="$(cat "$work/lumivane_$path.rps")" -v b="$(cat "$work/nginx_$path.rps")" \
        'BEGIN { printf "ratio lumivane/nginx /%s: %.2f\n", "'$path'", a / b }'
done
INNER
