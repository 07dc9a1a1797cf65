#!/usr/bin/env bash
# The main job: hostsim (the stand-in host) with the Lumivane plug-in and its demo project.
# Installs what is missing, builds, and runs until Ctrl-C. hostsim prints the pairing code
# and one status line per phone event; the plug-in's own diagnostic lines go to
# $LMV_RUN_DIR/plugin.log (default build/run/plugin.log).
#
#   bash scripts/run.sh                 on a real computer: phones on the LAN find it by mDNS
#   bash scripts/run.sh --isolated      inside the network namespace "lumivane-demo", which has
#                                       loopback only (for machines whose network leads outside);
#                                       reach it with: ip netns exec lumivane-demo ...
#   bash scripts/run.sh --windows       hostsim.exe and Lumivane.aex under Wine, the panel in a
#                                       window (on Xvfb when there is no display); combines
#                                       with --isolated
#   bash scripts/run.sh --native-panel  the panel without its camera tools page (on Linux the
#                                       page runs in Chromium through our web view runtime,
#                                       installed with the run)
# hostsim's control channel listens on 127.0.0.1:18300 (in the namespace with --isolated).
# Further arguments go to hostsim (--project FILE, for one).
# LMV_RUN_BUILD and LMV_RUN_WINDOWS_BUILD name the build folders (build/run and
# build/windows-run), LMV_RUN_NAMESPACE the namespace of --isolated (lumivane-demo).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
isolated=0 windows=0 web=1
while [ $# -gt 0 ]; do
    case $1 in
        --isolated) isolated=1 ;;
        --windows) windows=1 ;;
        --native-panel) web=0 ;;
        *) break ;;
    esac
    shift
done
packages=("${LMV_BUILD_PACKAGES[@]}" iproute2 ffmpeg)
[ $web -eq 1 ] && packages+=("${LMV_WEB_PACKAGES[@]}")
[ $windows -eq 1 ] && packages+=("${LMV_WINDOWS_PACKAGES[@]}")
lmv_ensure_packages "${packages[@]}"
namespace=${LMV_RUN_NAMESPACE:-lumivane-demo}

# Each build lays out what the plug-in needs beside it (Lumivane_Resources: the page and the
# host script), as the package does.
linux_build=${LMV_RUN_BUILD:-$root/build/run}
# A build says nothing unless it fails; then its last lines say why.
build() {  # folder, cmake configure arguments..., --, targets...
    local folder=$1 configure=() targets=()
    shift
    while [ "$1" != -- ]; do configure+=("$1"); shift; done
    shift
    targets=("$@")
    mkdir -p "$folder"
    if ! { cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLMV_TESTS=OFF \
            -DLMV_BENCH=OFF "${configure[@]}" && cmake --build "$folder" --target "${targets[@]}"; } \
            >"$folder/build.log" 2>&1; then
        tail -n 30 "$folder/build.log" >&2
        echo "The build in $folder failed (its whole output: $folder/build.log)." >&2
        exit 1
    fi
}
echo "Building (the first time takes a few minutes) ..."
build "$linux_build" -- hostsim Lumivane lumivane-phone lmv_webview_runtime
run_dir=${LMV_RUN_DIR:-$linux_build}
mkdir -p "$run_dir"
log=$run_dir/plugin.log
host=("$linux_build/bin/hostsim")
bin=$linux_build/bin
# The camera tools page needs a web view runtime beside the plug-in; without one (or with
# --native-panel) the panel is the native one.
if [ $windows -eq 1 ]; then
    windows_build=${LMV_RUN_WINDOWS_BUILD:-$root/build/windows-run}
    build "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -- \
        hostsim Lumivane lmv_webview_runtime
    bin=$windows_build/bin
    export WINEPREFIX=${WINEPREFIX:-$run_dir/wine-prefix} WINEDEBUG=${WINEDEBUG:--all}
    mkdir -p "$WINEPREFIX"
    host=(wine "$bin/hostsim.exe" --plugin "$bin/Lumivane.aex")
fi
rm -f "$bin/Lumivane_Resources/WebView2Loader.dll"
if [ $web -eq 1 ]; then
    if [ -x /usr/bin/chromium ]; then
        host+=(--web-runtime "$bin/webview_runtime/WebView2Loader.dll")
        # Chromium's profile goes to a temporary folder of the run's own.
        export TMPDIR=$run_dir/tmp
        mkdir -p "$TMPDIR"
    else
        echo "Chromium is not installed: the panel runs without its camera tools page."
    fi
fi
if [ $windows -eq 1 ] && [ -z "${DISPLAY:-}" ]; then
    # The first display number from 57 that no X server holds.
    display=57
    while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    export DISPLAY=:$display
    # In a session of its own, so the Ctrl-C meant for hostsim does not end it first.
    setsid Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    echo "The panel's window is on the virtual display $DISPLAY (Xvfb); take a picture of it"
    echo "through the control channel: {\"op\":\"panelScreenshot\",\"path\":\"Z:\\\\tmp\\\\panel.png\"}"
fi
host+=(--show-panel --control tcp:18300 "$@")

# Whatever way the run ends, nothing it started is left: hostsim has run its death hook on
# Ctrl-C, then the Wine server, the virtual display and the namespace we made go. Every step
# runs whatever an earlier one returned.
made_namespace=0
in_namespace=()
cleanup() {
    set +e
    if [ $windows -eq 1 ]; then "${in_namespace[@]}" wineserver -k >/dev/null 2>&1; fi
    if [ -n "${xvfb:-}" ]; then kill "$xvfb" >/dev/null 2>&1; fi
    if [ $made_namespace -eq 1 ]; then ip netns delete "$namespace" >/dev/null 2>&1; fi
    return 0
}
trap cleanup EXIT
# Ctrl-C reaches hostsim directly (it is in the foreground); this script only waits for it.
trap ':' INT

echo "Starting hostsim with the Lumivane plug-in and the demo project (Ctrl-C stops it)."
echo "The plug-in's diagnostic lines go to $log; the phone simulator is $linux_build/bin/lumivane-phone."
if [ $isolated -eq 1 ]; then
    if ! ip netns list | grep -qw "$namespace"; then
        ip netns add "$namespace"
        made_namespace=1
    fi
    ip -n "$namespace" link set lo up
    in_namespace=(ip netns exec "$namespace")
    echo "hostsim runs in the namespace $namespace (loopback only): reach it with ip netns exec $namespace ..."
fi
if [ $windows -eq 1 ]; then
    # The prefix's Wine server must be the namespace's own (one started outside would run the
    # Windows programs there, where the network leads outside), and in a session of its own,
    # so Ctrl-C does not end it under hostsim.exe before hostsim.exe has stopped.
    wineserver -k >/dev/null 2>&1 || true
    setsid "${in_namespace[@]}" wineserver -p
    echo "Wine starts hostsim.exe (a fresh prefix takes a minute the first time)."
fi
status=0
"${in_namespace[@]}" "${host[@]}" 2>"$log" || status=$?
# Ctrl-C is how a run ends: hostsim stopped cleanly then.
[ $status -eq 130 ] && status=0
exit $status
