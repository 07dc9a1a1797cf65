# Sourced by the Windows checks: a fresh Wine prefix in a temporary folder, a display for
# windows (Xvfb when there is none), the check function and cleanup of what was started.
# Sets work (the temporary folder); add background pids to `pids`.
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# This prefix's Wine server lives until cleanup: left to itself it quits a few seconds after
# its last client, and a program starting just then loses its connection.
mkdir -p "$WINEPREFIX"
wineserver -p
pids=()
failures=0
wine_session_cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap wine_session_cleanup EXIT
check() {  # name, then the command that must succeed
    local name=$1
    shift
    if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
wine_session_display() {
    [ -n "${DISPLAY:-}" ] && return 0
    export DISPLAY=:$((90 + RANDOM % 100))
    Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
}
