# Sourced by the end-to-end scripts: a check that counts and shows what failed, and a wait
# for a condition. Needs `work` (the script's temporary folder) and counters passed/failed.
check() {  # description, command...
    local what=$1
    shift
    if "$@" >>"$work/checks.log" 2>&1; then
        passed=$((passed + 1)); echo "ok   $what"
    else
        failed=$((failed + 1)); echo "FAIL $what"; tail -5 "$work/checks.log" | sed 's/^/     /'
    fi
}
# Tries until it holds: up to `tries` times, a fifth of a second apart, and no new try after
# `seconds`, so a peer that stops answering (each try then waits out its own time limit) still
# ends the wait.
eventually_within() {  # tries, seconds, command...
    local tries=$1 end=$((SECONDS + $2))
    shift 2
    for _ in $(seq 1 "$tries"); do
        "$@" && return 0
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.2
    done
    return 1
}
# About ten seconds.
eventually() { eventually_within 50 30 "$@"; }
# For what a loaded machine makes slow (a browser's start under Wine beside other tests): a minute.
eventually_slow() { eventually_within 300 90 "$@"; }
# For hostsim.exe under Wine: a fresh prefix in `work` whose server lives until the script
# kills it (an idle one quits and drops late clients), and a display for its windows (Xvfb,
# whose pid goes to `xvfb_pid`, when there is none).
wine_prefix_and_display() {
    export WINEPREFIX=$work/prefix WINEDEBUG=-all
    mkdir -p "$WINEPREFIX"
    wineserver -p
    if [ -z "${DISPLAY:-}" ]; then
        export DISPLAY=:$((90 + RANDOM % 100))
        Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        sleep 1
    fi
}
