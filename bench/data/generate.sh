#!/usr/bin/env bash
# Generates the large benchmark databases (about 200 MB each: bench.mdb,
# bench.accdb) and manifest.json into OUTDIR (default: bench-data/ at the top
# of the repository, which git ignores). With --verify, mdbtools then reads
# every table whole and the planted needles are counted against the manifest.
#   bench/data/generate.sh [OUTDIR] [--verify] [--scale S]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUARROW_BUILD_DIR:-$here/build}
out=$here/bench-data
verify=0
scale=1
while [ $# -gt 0 ]; do
    case "$1" in
        --verify) verify=1 ;;
        --scale) scale=$2; shift ;;
        *) out=$1 ;;
    esac
    shift
done

if [ ! -x "$build/bin/mkbenchdata" ]; then
    [ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j2 --target mkbenchdata
fi

start=$(date +%s%N)
"$build/bin/mkbenchdata" "$out" --scale "$scale"
end=$(date +%s%N)
echo "generated in $(( (end - start) / 1000000 )) ms"

if [ "$verify" = 1 ]; then
    status=0
    for file in bench.mdb bench.accdb; do
        python3 - "$out" "$file" <<'PY' || status=1
import json, subprocess, sys
out, name = sys.argv[1], sys.argv[2]
manifest = json.load(open(f"{out}/manifest.json"))[name]
needle = manifest["needle"].encode()
for table in manifest["tables"]:
    data = subprocess.run(["mdb-export", "-H", "-b", "hex", "-R", "\x1e", f"{out}/{name}", table["name"]],
                          check=True, capture_output=True).stdout
    rows = data.count(b"\x1e")
    found = data.count(needle)
    ok = rows == table["rows"] and found == table["needles"]
    print(f"{name} {table['name']}: {rows} rows, {found} needles {'ok' if ok else 'MISMATCH'}")
    if not ok:
        sys.exit(1)
PY
    done
    exit $status
fi
