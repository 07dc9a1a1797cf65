#!/usr/bin/env bash
# Every test, from a fresh machine: installs missing packages, builds with AddressSanitizer
# and UndefinedBehaviorSanitizer, runs the whole suite inside a network namespace that has
# only loopback (eth0 leads outside here, and nothing of ours may send there), runs it again
# under ThreadSanitizer, cross-builds the Windows variant and runs its tests under Wine in
# the same kind of namespace, runs the README's run command in both builds from clean build
# folders, and gives each fuzz target a short run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
lmv_ensure_packages "${LMV_BUILD_PACKAGES[@]}" "${LMV_TEST_PACKAGES[@]}" "${LMV_WEB_PACKAGES[@]}" \
    "${LMV_WINDOWS_PACKAGES[@]}"

fuzz_seconds=${LMV_FUZZ_SECONDS:-10}
jobs=$(nproc)

# Runs CTest for one build folder inside a fresh loopback-only network namespace.
run_suite() {
    local build=$1
    unshare --net bash -c '
        set -e
        ip link set lo up
        cd "$1"
        ctest --no-tests=error --output-on-failure -j "$2"
    ' _ "$build" "$jobs"
}

echo "== build: address,undefined"
cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DLMV_SANITIZE=address,undefined -DLMV_BENCH=OFF >/dev/null
cmake --build "$root/build/asan" --parallel "$jobs"
echo "== tests: address,undefined"
run_suite "$root/build/asan"

echo "== build: thread"
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DLMV_SANITIZE=thread -DLMV_BENCH=OFF >/dev/null
cmake --build "$root/build/tsan" --parallel "$jobs"
echo "== tests: thread"
run_suite "$root/build/tsan"

echo "== build: Windows (mingw-w64)"
cmake -S "$root" -B "$root/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DLMV_BENCH=OFF \
    -DLMV_LINUX_TOOLS="$root/build/asan/bin" >/dev/null
cmake --build "$root/build/windows" --parallel "$jobs"
echo "== tests: Windows, under Wine"
# A fresh Wine prefix in a temporary folder, Wine's own diagnostics off; removed however the
# step ends.
wine_prefix=$(mktemp -d)
trap 'rm -rf "$wine_prefix"' EXIT
unshare --net bash -c '
    set -e
    ip link set lo up
    export WINEPREFIX=$1/prefix WINEDEBUG=-all
    # One Wine server for the whole suite, started before anything else uses the prefix:
    # left to itself it quits a few seconds after its last client, and a test program
    # connecting just then fails with "recvmsg: Connection reset by peer".
    mkdir -p "$WINEPREFIX"
    wineserver -p
    wineboot --init >/dev/null 2>&1 || true
    cd "$2"
    status=0
    ctest --no-tests=error --output-on-failure --timeout 120 -j "$3" || status=$?
    wineserver --kill >/dev/null 2>&1 || true
    exit $status
' _ "$wine_prefix" "$root/build/windows" "$jobs"
rm -rf "$wine_prefix"
trap - EXIT

# The README's run command as a user runs it, from clean build folders of its own, in both
# builds (it makes its own loopback-only namespace inside this one).
for variant in "" --windows; do
    echo "== the run command: scripts/run.sh --isolated $variant"
    unshare --net bash "$root/tests/e2e/run_command.sh" $variant
done

echo "== fuzz: ${fuzz_seconds}s per target"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DLMV_SANITIZE=address,undefined -DLMV_TESTS=OFF -DLMV_BENCH=OFF -DLMV_FUZZ=ON >/dev/null
targets=()
for corpus in "$root"/fuzz/corpus/*/; do targets+=("lmv_fuzz_$(basename "$corpus")"); done
cmake --build "$root/build/fuzz" --parallel "$jobs" --target "${targets[@]}"
for corpus in "$root"/fuzz/corpus/*/; do
    target=$(basename "$corpus")
    scratch=$(mktemp -d)
    log="$scratch.log"
    # New inputs go to the scratch folder; the committed corpus is only read.
    if ! unshare --net "$root/build/fuzz/bin/lmv_fuzz_$target" -max_total_time="$fuzz_seconds" \
            -print_final_stats=1 "$scratch" "$corpus" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "fuzz target $target failed; the input is in $(pwd)" >&2
        exit 1
    fi
    echo "$target: $(grep -E '^stat::number_of_executed_units' "$log" || echo 'no stats')"
    rm -rf "$scratch" "$log"
done
echo "== all tests passed"
