#!/usr/bin/env bash
# Builds the reader's libFuzzer target with clang in its own build folder and
# runs it over seed files with a fixed random seed, so that a run is repeatable
# (a time limit only cuts it short): the sample databases and, when
# present, the shared corpus of real and damaged files.
#   fuzz/run.sh BUILD_DIR SECONDS [SEED_DIR...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
seconds=$2
shift 2
"$here/fuzz/build.sh" "$build" access_fuzzer

seeds=$(mktemp -d)
crashes=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
for dir in "$@"; do
    [ -d "$dir" ] || continue
    find "$dir" -maxdepth 1 -type f \( -name '*.mdb' -o -name '*.accdb' -o -name '*.MDB' \) \
        -size -2M -exec cp {} "$seeds/" \;
done
echo "fuzz: $(ls "$seeds" | wc -l) seed files, ${seconds}s"
cd "$crashes"
"$build/fuzz/access_fuzzer" -max_len=2097152 -timeout=10 -rss_limit_mb=2048 \
    -seed=1 -runs=25000 -max_total_time="$seconds" -print_final_stats=1 "$seeds"
echo "fuzz: no crash, no hang"
