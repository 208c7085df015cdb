#!/usr/bin/env bash
# Starts Quarrow on a first run (empty settings) under Xvfb and saves a
# screenshot of its window: scripts/screenshot.sh [OUT.png]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/first-run.png}
build=${QUARROW_BUILD_DIR:-$here/build}
command -v import >/dev/null || { echo "screenshot: needs imagemagick (apt-get install imagemagick)"; exit 2; }
config=$(mktemp -d)
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null; rm -rf "$config"' EXIT
sleep 1
DISPLAY=$display XDG_CONFIG_HOME=$config "$build/bin/quarrow" >/dev/null 2>&1 &
app=$!
sleep 2
DISPLAY=$display import -window root -crop 1064x525+0+0 "$out"
echo "screenshot: $out"
