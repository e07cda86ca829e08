#!/usr/bin/env bash
# Re-renders resources/assets from the SVG sources in resources/assets/src.
# Needs qt6-base-dev and qt6-svg-dev; the rendered files are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O1 -fPIC -Wall -Wextra tools/render_assets.cpp -o "$out/render_assets" \
    $(pkg-config --cflags --libs Qt6Svg Qt6Gui Qt6Core)
QT_QPA_PLATFORM=offscreen "$out/render_assets" resources/assets
echo "Rendered into resources/assets"
