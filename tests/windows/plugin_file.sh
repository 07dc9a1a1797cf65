#!/usr/bin/env bash
# The Windows plug-in file from outside: its exports, the DLLs it needs, its PIPL resource's
# bytes; then hostsim.exe loading it under Wine and its services answering a Linux client.
set -euo pipefail
plugin=$1 hostsim=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine_session.sh"
objdump=x86_64-w64-mingw32-objdump

exports=$($objdump -p "$plugin" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /\]/ {print $NF} on && /^$/ {on=0}')
check "exports are exactly EntryPointFunc" test "$exports" = "EntryPointFunc"

imports=$($objdump -p "$plugin" | awk '/DLL Name:/ {print tolower($3)}' | sort | tr '\n' ' ')
allowed="bcrypt.dll comctl32.dll gdi32.dll iphlpapi.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll user32.dll ws2_32.dll "
check "imports only system DLLs ($imports)" test "$imports" = "$allowed"

export APPDATA=
wine_session_display  # the panel is a window in hostsim.exe
x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$plugin" "$work/rsrc" 2>/dev/null || true
expected=$(/usr/bin/python3 "$here/../../resources/make_pipl.py" "$here/../../resources/pipl.txt" --bytes)
check "the PIPL resource holds the table's bytes" grep -q "$(echo "$expected" | cut -c1-120)" <(od -An -tx1 -v "$work/rsrc" | tr -d ' \n')

wine "$hostsim" --plugin "$plugin" --show-panel >"$work/out" 2>"$work/err" &
pids+=($!)
for _ in $(seq 1 240); do grep -q "phone server started" "$work/out" 2>/dev/null && break; sleep 0.25; done
check "hostsim.exe loads Lumivane.aex" grep -q "hostsim: loaded Lumivane (General Plugin)" "$work/out"
check "its services start" grep -q "hostsim: motion receiver started on UDP 8255" "$work/out"
info=$(curl -s --max-time 5 http://127.0.0.1:8254/info || true)
check "GET /info answers a Linux client" grep -q '"port":8254,"controlPort":8255' <<<"$info"
wineserver -k >/dev/null 2>&1 || true
echo "$failures failed"
[ "$failures" -eq 0 ]
