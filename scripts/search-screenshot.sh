#!/usr/bin/env bash
# Under Xvfb: searches the sample databases and a missing file with the
# window, prints the real title of the error report as the X server holds it,
# closes the report, and saves a screenshot of the window with its hits:
#   scripts/search-screenshot.sh [OUT.png] [TERM]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-${QUARROW_BUILD_DIR:-$here/build}/search.png}
term=${2:-an}
build=${QUARROW_BUILD_DIR:-$here/build}
for tool in Xvfb xdotool xprop; do
    command -v $tool >/dev/null || { echo "search-screenshot: needs $tool"; exit 2; }
done
samples=$build/bin/Samples
config=$(mktemp -d)
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$config"' EXIT
sleep 1
export DISPLAY=$display
XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=xcb "$build/bin/windowshot" "$out" "$term" \
    "$samples/Sales.mdb" "$samples/Missing.mdb" "$samples/Inventory.accdb" &
app=$!

# The report of the missing file.
for _ in $(seq 50); do
    report=$(xdotool search --name 'Application Error' 2>/dev/null | head -1 || true)
    [ -n "$report" ] && break
    sleep 0.2
done
[ -n "$report" ] || { echo "search-screenshot: no error report appeared"; kill $app; exit 1; }
echo "error report title: $(xdotool getwindowname "$report")"
xprop -id "$report" WM_NAME _NET_WM_NAME
for w in $(xdotool search --name 'Quarrow' 2>/dev/null); do
    echo "window $w title: $(xdotool getwindowname "$w")"
done
xdotool windowfocus --sync "$report" key Return
wait $app
