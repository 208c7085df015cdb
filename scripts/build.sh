#!/usr/bin/env bash
# Configures and builds Quarrow into build/ (or $QUARROW_BUILD_DIR).
# scripts/build.sh builds everything (tests, benches, fuzzers included);
# scripts/build.sh TARGET... builds only those targets, e.g. quarrow_window.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARROW_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QUARROW_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
