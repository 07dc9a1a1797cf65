# Debian packages the project builds, tests and runs with. Sourced by the other scripts.
# Installs only what is missing, so a prepared machine pays nothing.

LMV_BUILD_PACKAGES=(cmake ninja-build g++ clang pkg-config libssl-dev libturbojpeg0-dev python3
                     duktape-dev)
LMV_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev ffmpeg curl iproute2 util-linux
                   python3-zeroconf dnsutils locales binutils nodejs)
# The browser engine our WebView2 runtime drives, for the camera tools page on Linux.
LMV_WEB_PACKAGES=(chromium)
LMV_BENCH_PACKAGES=(wrk nginx-light)
# The Windows variant: the cross compiler, GoogleTest's sources, and Wine to run it.
LMV_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
                      googletest wine wine64 curl ffmpeg duktape-dev xvfb)

lmv_ensure_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages (${missing[*]}); run this as root to install them." >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
