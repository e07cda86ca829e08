#!/usr/bin/env bash
# Set-up helper: installs the Debian packages that are missing, builds, and then either
# starts Quillmar ("run") or runs the whole test suite ("test"). Meant for Debian 12 as root.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="${QUILLMAR_BUILD_DIR:-$ROOT/build}"
JOBS=$(nproc 2>/dev/null || echo 2)

install_missing() {
    local missing=()
    while read -r pkg; do
        [ -z "$pkg" ] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done < "$ROOT/tools/packages.txt"
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        apt-get update -q
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
    fi
}

build() {
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$BUILD" -j "$JOBS"
}

case "${1:-}" in
    run)
        install_missing
        build
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            exec xvfb-run -a -s "-screen 0 1600x900x24" "$BUILD/src/app/quillmar"
        fi
        exec "$BUILD/src/app/quillmar"
        ;;
    test)
        install_missing
        build
        export QT_QPA_PLATFORM=offscreen
        cd "$BUILD"
        exec ctest --output-on-failure -j "$JOBS" --timeout 600
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
