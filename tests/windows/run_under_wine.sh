#!/usr/bin/env bash
# Cross-builds the Windows test program of the platform layer and runs it under Wine.
# usage: run_under_wine.sh <work folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?work folder}
for tool in x86_64-w64-mingw32-g++-posix wine wineserver; do
    command -v "$tool" >/dev/null || { echo "missing $tool (install the packages in tools/packages.txt)" >&2; exit 1; }
done
cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" >/dev/null
cmake --build "$work/build"

# A private Wine prefix, made once; no display, no Mono or Gecko downloads.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
fi
status=0
wine "$work/build/win32_platform_test.exe" || status=$?
wineserver -k 2>/dev/null || true
exit $status
