#!/usr/bin/env bash
# The phone link on its own (a test pattern instead of a composition): installs what is
# missing, builds, and runs lumivane-serve on TCP 8254 and UDP 8255. The product itself runs
# with scripts/run.sh.
#
#   bash scripts/serve.sh              on a real computer: phones on the LAN find it by mDNS
#   bash scripts/serve.sh --isolated   inside the network namespace "lumivane-demo", which
#                                      has loopback only; reach it from another terminal with
#                                      ip netns exec lumivane-demo build/serve/bin/lumivane-phone ...
# Further arguments go to lumivane-serve (--port, --motion-port).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
isolated=0
if [ "${1:-}" = "--isolated" ]; then
    isolated=1
    shift
fi
packages=("${LMV_BUILD_PACKAGES[@]}" iproute2)
lmv_ensure_packages "${packages[@]}"
build=$root/build/serve
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLMV_TESTS=OFF -DLMV_BENCH=OFF >/dev/null
cmake --build "$build" --target lumivane-serve lumivane-phone
if [ $isolated -eq 1 ]; then
    ip netns list | grep -qw lumivane-demo || ip netns add lumivane-demo
    ip -n lumivane-demo link set lo up
    echo "lumivane-serve runs in the namespace lumivane-demo (loopback only)."
    exec ip netns exec lumivane-demo "$build/bin/lumivane-serve" "$@"
fi
exec "$build/bin/lumivane-serve" "$@"
