#!/usr/bin/env bash
# The panel in real windows: hostsim.exe and Lumivane.aex under Wine (on Xvfb when there is
# no display), worked through hostsim's control channel while Linux lumivane-phones pair and
# stream. With a folder as the third argument, the panel's screenshots are kept there.
set -euo pipefail
windows=$1 linux=$2 shots=${3:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine_session.sh"
wine_session_display
port=18310
APPDATA= wine "$windows/hostsim.exe" --plugin "$windows/Lumivane.aex" --show-panel \
    --control "tcp:$port" >"$work/out" 2>"$work/err" &
pids+=($!)
for _ in $(seq 1 240); do grep -q "phone server started" "$work/out" 2>/dev/null && break; sleep 0.25; done
status=0
/usr/bin/python3 "$here/panel_check.py" --port "$port" --phone "$linux/lumivane-phone" \
    --work "$work" --log "$work/err" ${shots:+--shots "$shots"} || status=$?
exit $status
