#!/usr/bin/env bash
# Installs what is missing, builds the window and what its program folder
# holds (samples, hand pointer, skin), and starts Quarrow.
# scripts/check.sh builds everything else.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" quarrow_window
exec "${QUARROW_BUILD_DIR:-$here/build}/bin/quarrow" "$@"
