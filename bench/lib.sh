# Sourced by the benchmark scripts: installs what is missing and builds the named targets in
# a Release folder ($LMV_BENCH_BUILD, default build/release), which it names in `build`.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
bench_build() {  # targets...
    lmv_ensure_packages "${LMV_BUILD_PACKAGES[@]}" iproute2 libgtest-dev libgmock-dev \
        libbenchmark-dev >&2
    build=${LMV_BENCH_BUILD:-$root/build/release}
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLMV_TESTS=OFF \
        -DLMV_BENCH=ON >/dev/null
    cmake --build "$build" --target "$@" >/dev/null
}
