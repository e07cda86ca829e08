#!/usr/bin/env bash
# Set-up helper: installs the Debian packages that are missing, builds, and then either
# starts Quillmar ("run") or runs the whole test suite ("test"). Meant for Debian 12 as root.
# "test" builds with warnings as errors, runs the suite, then builds the tests once more with
# AddressSanitizer and UndefinedBehaviorSanitizer (in build-asan, no benchmarks) and runs the
# suite again there. QUILLMAR_SKIP_SANITIZERS=1 leaves the second run out.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="${QUILLMAR_BUILD_DIR:-$ROOT/build}"
ASAN_BUILD="${QUILLMAR_ASAN_BUILD_DIR:-$ROOT/build-asan}"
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

# build <dir> [cmake options...]
build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" -j "$JOBS"
}

# run_suite <dir> [ctest options...]
run_suite() {
    local dir="$1"
    shift
    (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$JOBS" --timeout 600 "$@")
}

case "${1:-}" in
    run)
        install_missing
        build "$BUILD"
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            exec xvfb-run -a -s "-screen 0 1600x900x24" "$BUILD/src/app/quillmar"
        fi
        exec "$BUILD/src/app/quillmar"
        ;;
    test)
        install_missing
        build "$BUILD" -DQUILLMAR_WERROR=ON
        run_suite "$BUILD"
        if [ "${QUILLMAR_SKIP_SANITIZERS:-0}" != 1 ]; then
            build "$ASAN_BUILD" -DQUILLMAR_WERROR=ON -DQUILLMAR_SANITIZE=ON -DQUILLMAR_BUILD_BENCH=OFF
            # The Windows checks are left out: MinGW builds them, not the sanitizing compiler,
            # so this run would only repeat them. The previews' web views are left out too: Qt
            # WebEngine's own library trips the new/delete size check inside Chromium's code
            # (not ours); the plain run above covers those tests.
            ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1" \
                UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
                run_suite "$ASAN_BUILD" -E '^(windows_platform_under_wine|InvoiceViewTest\.PreviewShowsTheDocumentInAWebView|SettingsPageTest\.PreviewShowsTheSampleThenTheLatestInvoice)$'
        fi
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
