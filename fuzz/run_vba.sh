#!/usr/bin/env bash
# Builds the VBA reader's three libFuzzer targets with clang in their own
# build folder and runs each with a fixed random seed for a bounded number of
# inputs. Seeds: the MS-OVBA reference container, and the compound files and
# compressed streams found in the Access 2000 format files of the corpus
# folders given.
#   fuzz/run_vba.sh BUILD_DIR SECONDS_EACH [CORPUS_DIR...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
seconds=$2
shift 2
"$here/fuzz/build.sh" "$build" vba_decompress_fuzzer vba_dir_fuzzer vba_compoundfile_fuzzer

seeds=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$seeds" "$work"' EXIT
python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1]))' \
    012FB000236161616263646582660070616768696A013808616B6C00306D6E6F70067102700410727374757610\
7778797A003C > "$seeds/ovba-example"
# Pieces of real files: from each compound file signature, and from each
# compressed "Attribut" source start, the next 16 KiB.
for dir in "$@"; do
    [ -d "$dir" ] || continue
    find "$dir" -maxdepth 1 -type f -name '*.mdb' -size -4M | while read -r f; do
        python3 - "$f" "$seeds" <<'PY'
import sys, os
data = open(sys.argv[1], 'rb').read()
name = os.path.basename(sys.argv[1])
at = data.find(b'\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1')
if at >= 0:
    open(os.path.join(sys.argv[2], f'{name}.cfb'), 'wb').write(data[at:at + 65536])
at = data.find(b'\x00Attribut')
if at > 3:
    open(os.path.join(sys.argv[2], f'{name}.src'), 'wb').write(data[at - 3:at + 16384])
PY
    done
done
echo "fuzz: $(ls "$seeds" | wc -l) seed files, ${seconds}s per target"
cd "$work"
for target in vba_decompress_fuzzer vba_dir_fuzzer vba_compoundfile_fuzzer; do
    "$build/fuzz/$target" -max_len=262144 -timeout=10 -rss_limit_mb=2048 -seed=1 -runs=200000 \
        -max_total_time="$seconds" -print_final_stats=1 "$seeds" 2>&1 |
        grep -E "stat::(number_of_executed_units|new_units_added|peak_rss_mb)"
    echo "fuzz: $target: no crash, no hang"
done
