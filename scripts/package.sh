#!/usr/bin/env bash
# Makes the Debian package: scripts/package.sh [OUTDIR] writes
# OUTDIR/quarrow_VERSION_ARCH.deb (OUTDIR: build/packages by default).
# Builds only what the package installs (the programs, samples, icons and
# manual pages; no test), in build/ (or $QUARROW_BUILD_DIR), then packs it with
# CPack's DEB generator under /usr. Install it with: apt install ./quarrow_*.deb
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARROW_BUILD_DIR:-$here/build}
out=$(realpath -m "${1:-$build/packages}")
"$here/scripts/setup.sh" --package
"$here/scripts/build.sh" quarrow_install_files
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/quarrow_*.deb
