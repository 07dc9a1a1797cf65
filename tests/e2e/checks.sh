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
# Up to ten seconds.
eventually() { for _ in $(seq 1 50); do "$@" && return 0; sleep 0.2; done; return 1; }
