#!/usr/bin/env bash
# The README's run command as a new user runs it, from a clean build folder: it builds, shows
# the page in the panel and prints the pairing code the page shows; a phone pairs with that
# code; Ctrl-C (SIGINT to the run's process group, as a terminal sends it) ends it with exit 0
# and hostsim's "stopped" lines, leaving no process, namespace or Wine server behind.
# Usage: run_command.sh [--windows]      (as root: the run makes a network namespace)
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
windows=0
[ "${1:-}" = "--windows" ] && windows=1
work=$(mktemp -d)
passed=0 failed=0 run_pid=""
export LMV_RUN_BUILD=$work/build LMV_RUN_WINDOWS_BUILD=$work/windows-build
export LMV_RUN_NAMESPACE=lmv-run-$$
cleanup() {
    [ -n "$run_pid" ] && kill -KILL -- "-$run_pid" 2>/dev/null
    ip netns delete "$LMV_RUN_NAMESPACE" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/checks.sh"
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: the run makes a network namespace (needs root)"; exit 77; fi

in_run() { ip netns exec "$LMV_RUN_NAMESPACE" "$@"; }
control() { in_run /usr/bin/python3 -c '
import json, sys
sys.path.insert(0, sys.argv[1])
from hostsim_control import control
print(json.dumps(control(18300, json.loads(sys.argv[2]))))' "$root/tests/support" "$1"; }
printed_code() { grep -o 'hostsim: pairing code [0-9]\{4\}' "$work/out" | tail -n 1 | awk '{print $4}'; }
has_code() { [ -n "$(printed_code)" ]; }
# The code, or the run's end: a run that failed is not waited for.
code_or_end() { has_code || ! kill -0 "$run_pid" 2>/dev/null; }
page_code() {
    control '{"op":"pageText","selector":"#code"}' |
        /usr/bin/python3 -c 'import json,sys; a=json.load(sys.stdin); print(a["text"].replace(" ","") if a.get("ok") else "")'
}
page_shows_code() { [ "$(page_code)" = "$(printed_code)" ]; }
said() { grep -q -- "$1" "$work/out"; }
# Anything of this run still running: hostsim (under Wine too), the browser on the run's
# profiles, the Wine server of the run's prefix.
leftovers() {
    pgrep -af -- "$work/" | grep -v -e "pgrep" -e "run_command.sh" || true
    for pid in $(pgrep -x wineserver); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -q "^WINEPREFIX=$work/" &&
            echo "$pid wineserver of the run's prefix"
    done
}
nothing_left() { [ -z "$(leftovers)" ]; }
no_namespace() { ! ip netns list | grep -qw "$LMV_RUN_NAMESPACE"; }

args=(--isolated)
[ $windows -eq 1 ] && args+=(--windows)
echo "== bash scripts/run.sh ${args[*]}, from a clean build folder"
started=$SECONDS
# A session of its own, so SIGINT to its group is what a terminal's Ctrl-C is to the run.
setsid bash "$root/scripts/run.sh" "${args[@]}" >"$work/out" 2>&1 </dev/null &
run_pid=$!
# Building from nothing takes minutes; a fresh Wine prefix one more.
eventually_within 6000 1200 code_or_end
check "the terminal prints the pairing code" has_code
echo "     code on the terminal after $((SECONDS - started)) s"
check "the page in the panel shows the same code" eventually_slow page_shows_code
echo "     page shown after $((SECONDS - started)) s"
code=$(printed_code)
export APPDATA=$work/phone
check "a phone pairs with it" in_run "$LMV_RUN_BUILD/bin/lumivane-phone" --server 127.0.0.1 \
    --source 127.0.0.2 --name Anna pair --code "$code"
check "the terminal says who paired, from where" eventually said "hostsim: phone Anna (127.0.0.2) paired"
check "the terminal keeps the plug-in's internals to its log" bash -c '! grep -q "fd=" "$1"' _ "$work/out"

kill -INT -- "-$run_pid"
status=0
for _ in $(seq 1 600); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
wait "$run_pid" || status=$?
run_pid_ended=$run_pid
run_pid=""
check "Ctrl-C ends the run with exit 0 (it was $status)" test "$status" -eq 0
check "hostsim stops the phone server" said "hostsim: phone server stopped"
check "and releases everything" said "hostsim: exit: every suite and handle was released"
check "no process of the run is left" eventually nothing_left
check "nor its namespace" no_namespace
[ -n "$run_pid_ended" ]
if [ $failed -ne 0 ]; then
    echo "--- the run's terminal"; cat "$work/out"
    echo "--- left"; leftovers
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
