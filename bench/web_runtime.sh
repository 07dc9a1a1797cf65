#!/usr/bin/env bash
# The camera tools page in Chromium through our web view runtime, with hostsim and the
# plug-in (Release): the time from the panel's Attach to the page's first paint (Chromium's
# own start reported apart), over LMV_BENCH_STARTS starts; then round trips through the
# bridge, measured in the page: an ExtendScript call of a trivial expression, and a request
# to the plug-in's port, LMV_BENCH_TRIPS of each, p50 and p99. Runs in a private loopback-only
# network namespace. With --windows: hostsim.exe, Lumivane.aex and the runtime's DLL of a
# Release cross build, under Wine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
lmv_ensure_packages "${LMV_WEB_PACKAGES[@]}" >&2
if [ "${1:-}" = --windows ]; then
    lmv_ensure_packages "${LMV_WINDOWS_PACKAGES[@]}" >&2
    build=${LMV_BENCH_WINDOWS_BUILD:-$root/build/windows-release}
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLMV_TESTS=OFF \
        -DLMV_BENCH=OFF -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
    cmake --build "$build" --target hostsim Lumivane lmv_webview_runtime lmv_resources >/dev/null
    windows=1
else
    bench_build hostsim Lumivane lmv_webview_runtime lmv_resources
    windows=0
fi

exec unshare --net bash -s "$build" "$root" "${LMV_BENCH_STARTS:-5}" "${LMV_BENCH_TRIPS:-300}" \
    "$windows" <<'INNER'
set -euo pipefail
build=$1 root=$2 starts=$3 trips=$4 windows=$5
ip link set lo up
work=$(mktemp -d)
export APPDATA=$work/computer LOCALAPPDATA=$work/local TMPDIR=$work
hostsim=("$build/bin/hostsim")
if [ "$windows" -eq 1 ]; then
    export WINEPREFIX=$work/prefix WINEDEBUG=-all
    mkdir -p "$WINEPREFIX"
    wineserver -p
    export DISPLAY=:$((90 + RANDOM % 100))
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    display=$!
    hostsim=(wine "$build/bin/hostsim.exe")
fi
trap 'kill $host 2>/dev/null; wait $host 2>/dev/null; [ "$windows" -eq 1 ] && { wineserver -k; kill $display; }; rm -rf "$work"' EXIT
mkdir -p "$work/app"
cp "$build"/bin/Lumivane.* "$work/app/"
cp -r "$build/bin/Lumivane_Resources" "$work/app/"
port=18360
control() { /usr/bin/python3 -c '
import json, sys
sys.path.insert(0, sys.argv[1])
from hostsim_control import control
print(json.dumps(control(int(sys.argv[2]), json.loads(sys.argv[3]))))' "$root/tests/support" "$port" "$1"; }
page() { control "{\"op\":\"pageEval\",\"expression\":$(/usr/bin/python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$1")}"; }
"${hostsim[@]}" --plugin "$(ls "$work"/app/Lumivane.*)" --web-runtime \
    "$build/bin/webview_runtime/WebView2Loader.dll" --control "tcp:$port" >"$work/out" 2>/dev/null &
host=$!
for _ in $(seq 1 600); do control '{"op":"state"}' >/dev/null 2>&1 && break; sleep 0.1; done

echo "Attach to first paint (ms), Chromium's own start apart:"
for run in $(seq 1 "$starts"); do
    control '{"op":"panel","show":false}' >/dev/null
    control '{"op":"panel","show":true}' >/dev/null
    for _ in $(seq 1 200); do
        timings=$(control '{"op":"pageTimings"}')
        echo "$timings" | grep -q '"firstPaintMs": [0-9]' && break
        sleep 0.05
    done
    echo "$timings" | /usr/bin/python3 -c '
import json, sys
t = json.load(sys.stdin)["timings"]
print("  start %s: first paint %.0f ms, Chromium answering after %.0f ms" % (sys.argv[1], t["firstPaintMs"], t["browserStartMs"]))' "$run"
done

measure() {  # label, one round trip as a function returning a promise
    page "(function () {
        var times = [], n = $trips;
        function one(i) {
            if (i === n) return Promise.resolve();
            var start = performance.now();
            return ($2)().then(function () { times.push(performance.now() - start); return one(i + 1); });
        }
        return one(0).then(function () {
            times.sort(function (a, b) { return a - b; });
            function at(q) { return times[Math.min(times.length - 1, Math.floor(q * times.length))]; }
            return [at(0.5), at(0.99), times[0], times[times.length - 1]];
        });
    })()" | /usr/bin/python3 -c '
import json, sys
v = json.load(sys.stdin)["value"]
print("%s: p50 %.2f ms, p99 %.2f ms (min %.2f, max %.2f, %s trips)" % (sys.argv[1], v[0], v[1], v[2], v[3], sys.argv[2]))' "$1" "$trips"
}
measure "bridge round trip (evalScript '1')" \
    "function () { return new Promise(function (done) { __adobe_cep__.evalScript('1', done); }); }"
measure "http round trip (GET /info)" \
    "function () { return fetch('http://127.0.0.1:8254/info').then(function (r) { return r.text(); }); }"
control '{"op":"quit"}' >/dev/null
wait $host
INNER
