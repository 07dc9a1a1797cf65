#!/usr/bin/env bash
# The camera tools page's end-to-end test with the Windows build under Wine: a fresh prefix
# and, without a display, Xvfb, both gone afterwards.
# Usage: tools_page_windows.sh WINDOWS_BIN_DIR LINUX_BIN_DIR
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    wineserver -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/checks.sh"
[ -x /usr/bin/chromium ] || { echo "SKIP: Chromium is not installed (Debian package chromium)"; exit 77; }
wine_prefix_and_display
/usr/bin/python3 "$here/tools_page.py" "$1" "$2"
