#!/usr/bin/env bash
# The package users install: Lumivane-<version>-win64.zip, from the Windows build. Plug-ins
# for the host are installed as the plug-in file with its resources folder in the host's
# plug-ins folder, so the archive holds one folder, Lumivane/, with Lumivane.aex,
# Lumivane_Resources/ (the camera tools page and the host script), INSTALL.txt and the
# licence texts of what is linked into the plug-in.
#
#   bash scripts/package.sh [--loader FILE] [--build DIR] [--output DIR]
#
#   --loader FILE  Microsoft's redistributable WebView2Loader.dll (x64), put into
#                  Lumivane_Resources; it cannot be downloaded here, so without it the
#                  install note says where to get it
#   --build DIR    an existing Windows build folder (default: build/windows-run, configured
#                  and built here)
#   --output DIR   where the archive goes (default: build/package)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
loader="" build="" output=$root/build/package
while [ $# -gt 0 ]; do
    case $1 in
        --loader) loader=${2:?--loader needs a file}; shift ;;
        --build) build=${2:?--build needs a folder}; shift ;;
        --output) output=${2:?--output needs a folder}; shift ;;
        *) echo "package.sh: unknown option $1 (see the comment at its top)" >&2; exit 2 ;;
    esac
    shift
done
if [ -n "$loader" ] && [ ! -f "$loader" ]; then
    echo "package.sh: no file at $loader (give the path of Microsoft's WebView2Loader.dll)" >&2
    exit 2
fi
lmv_ensure_packages "${LMV_BUILD_PACKAGES[@]}" g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
    binutils-mingw-w64-x86-64
if [ -z "$build" ]; then
    build=$root/build/windows-run
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLMV_TESTS=OFF \
        -DLMV_BENCH=OFF -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
echo "Building Lumivane.aex in $build ..."
cmake --build "$build" --target Lumivane >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: $build has no project version" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder=$stage/Lumivane
mkdir -p "$folder/licences"
cp "$build/bin/Lumivane.aex" "$folder/"
# The symbol table is for debugging here, not for users: the exports and resources stay.
x86_64-w64-mingw32-strip --strip-unneeded "$folder/Lumivane.aex"
cp -r "$build/bin/Lumivane_Resources" "$folder/"
# Whatever a development run left there is not ours to ship: the page and the host script
# alone, and Microsoft's loader when given.
rm -f "$folder/Lumivane_Resources/WebView2Loader.dll"
[ -n "$loader" ] && cp "$loader" "$folder/Lumivane_Resources/WebView2Loader.dll"
# Linked into Lumivane.aex: GCC's C++ and support libraries (under the GCC Runtime Library
# Exception) and the mingw-w64 runtime with its threads library.
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$folder/licences/gcc-runtime-libraries.txt"
cp /usr/share/common-licenses/GPL-3 "$folder/licences/GPL-3.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$folder/licences/mingw-w64-runtime.txt"
loader_line="WebView2Loader.dll is in Lumivane_Resources."
[ -n "$loader" ] || loader_line="This package does not hold WebView2Loader.dll: take the x64 WebView2Loader.dll from
Microsoft's WebView2 SDK (its redistributable files) and put it into Lumivane_Resources."
cat >"$folder/INSTALL.txt" <<NOTE
Lumivane $version for After Effects on Windows (64-bit)

Install
1. Quit After Effects.
2. Copy this folder, Lumivane, with everything in it into the host's plug-ins folder:
   C:\\Program Files\\Adobe\\Adobe After Effects <version>\\Support Files\\Plug-ins
   Lumivane.aex and Lumivane_Resources must stay side by side.
3. Start After Effects and open Window > Lumivane.

The camera tools page runs in the Microsoft Edge WebView2 Runtime, which is part of
current Windows 10 and 11. Where it is missing, the panel says so and links to Microsoft's
installer; the rest of the panel works without it.

$loader_line

Phones on the same network find this computer by itself; allow After Effects through the
firewall on private networks when Windows asks.

Licences of what is linked into Lumivane.aex are in the folder licences.
NOTE
mkdir -p "$output"
archive=$output/Lumivane-$version-win64.zip
rm -f "$archive"
(cd "$stage" && /usr/bin/python3 - "$archive" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for top, folders, files in os.walk("Lumivane"):
        folders.sort()
        for name in sorted(files):
            z.write(os.path.join(top, name))
PY
)
echo "$archive ($(stat -c %s "$archive") bytes)"
