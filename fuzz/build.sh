#!/usr/bin/env bash
# Configures a clang build folder and builds the named libFuzzer targets in it.
#   fuzz/build.sh BUILD_DIR TARGET...
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (scripts/setup.sh installs it)"; exit 1; }
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target "$@" -j "$(nproc)" >/dev/null
