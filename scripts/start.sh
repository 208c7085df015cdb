#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quarrow.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
exec "${QUARROW_BUILD_DIR:-$here/build}/bin/quarrow" "$@"
