#!/usr/bin/env bash
# The package as a user installs it: scripts/package.sh makes the archive from this Windows
# build (with our runtime standing in for Microsoft's loader), it is unpacked into a folder
# whose path has spaces and letters beyond ASCII, and hostsim.exe loads the plug-in from
# there and shows its page. The version resource reads back as Windows' file properties show.
# Usage: package.sh WINDOWS_BUILD_DIR VERSION_INFO_EXE
set -uo pipefail
build=$1 version_info=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
passed=0 failed=0 host_pid="" xvfb_pid=""
port=18360
cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
    pkill -9 -f -- "--user-data-dir=$work/" 2>/dev/null
    wineserver -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/../e2e/checks.sh"
export LC_ALL=C.UTF-8 TMPDIR=$work

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
check "the package is made" bash "$root/scripts/package.sh" --build "$build" \
    --loader "$build/bin/webview_runtime/WebView2Loader.dll" --output "$work/out"
archive=$work/out/Lumivane-$version-win64.zip
check "named with the version and the system" test -f "$archive"
/usr/bin/python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' \
    "$archive" >"$work/contents"
holds() { grep -qx -- "$1" "$work/contents"; }
for entry in Lumivane/Lumivane.aex Lumivane/INSTALL.txt Lumivane/Lumivane_Resources/ui/index.html \
    Lumivane/Lumivane_Resources/jsx/hostscript.jsx Lumivane/Lumivane_Resources/WebView2Loader.dll \
    Lumivane/licences/gcc-runtime-libraries.txt Lumivane/licences/mingw-w64-runtime.txt \
    Lumivane/licences/GPL-3.txt; do
    check "it holds $entry" holds "$entry"
done
check "and nothing from a build's or a run's leftovers" \
    bash -c '! grep -v -E "^Lumivane/(Lumivane\.aex|INSTALL\.txt|licences/[^/]+|Lumivane_Resources/(ui/.+|jsx/hostscript\.jsx|WebView2Loader\.dll))$" "$1"' _ "$work/contents"

plugins="$work/Prögràmmé Fïles/Adobe Après Effects/Support Files/Plug-ins"
mkdir -p "$plugins"
/usr/bin/python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
    "$archive" "$plugins"
plugin=$plugins/Lumivane/Lumivane.aex

wine_prefix_and_display
check "the version resource names the product, version, company and description" \
    bash -c 'set -o pipefail; wine "$1" "$2" | tr -d "\r" >"$3" && grep -qx "ProductName: Lumivane" "$3" &&
        grep -qx "ProductVersion: $4" "$3" && grep -qx "FileVersion: $4" "$3" &&
        grep -qx "CompanyName: Lumivane" "$3" && grep -q "^FileDescription: Lumivane" "$3"' \
    _ "$version_info" "$plugin" "$work/version.txt" "$version"
cat "$work/version.txt" 2>/dev/null | sed 's/^/     /'

if [ ! -x /usr/bin/chromium ]; then
    echo "$passed passed, $failed failed (the page: SKIP, Chromium is not installed)"
    [ "$failed" -eq 0 ] || exit 1
    exit 77
fi
control() { /usr/bin/python3 -c '
import json, sys
sys.path.insert(0, sys.argv[1])
from hostsim_control import control
print(json.dumps(control(int(sys.argv[2]), json.loads(sys.argv[3]))))' "$root/tests/support" "$port" "$1"; }
answer_has() { control "$1" | grep -q -- "$2"; }
APPDATA=$work/computer LOCALAPPDATA=$work/local wine "$build/bin/hostsim.exe" --plugin "$plugin" \
    --show-panel --control "tcp:$port" >"$work/host.out" 2>"$work/host.err" &
host_pid=$!
check "hostsim.exe loads the plug-in from the unpacked folder" eventually_slow \
    grep -qF "loaded Lumivane (General Plugin) from" "$work/host.out"
check "the panel shows the camera tools page from its resources" eventually_slow \
    answer_has '{"op":"pageEval","expression":"location.href"}' '"https://lumivane-tools.example/index.html"'
code_agrees() {
    local printed shown
    printed=$(grep -o "pairing code [0-9]*" "$work/host.out" | tail -n 1 | cut -d" " -f3)
    shown=$(control '{"op":"pageText","selector":"#code"}' |
        /usr/bin/python3 -c 'import json,sys; a=json.load(sys.stdin); print(a.get("text",""))')
    [ -n "$printed" ] && [ "${shown// /}" = "$printed" ]
}
check "the page shows a pairing code, the one on the terminal" eventually_slow code_agrees
control '{"op":"quit"}' >/dev/null
wait "$host_pid"
status=$?
host_pid=""
check "and ends cleanly (exit $status)" test "$status" -eq 0
[ "$failed" -eq 0 ] || { echo "--- hostsim.exe"; cat "$work/host.out"; tail -20 "$work/host.err"; }
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
