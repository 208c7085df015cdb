#!/usr/bin/env bash
# Large term lists. Writes a 100,000-term CJK list as a UTF-8 file, with the
# benchmark data's planted needle, one customer's address and a few
# mixed-script terms among them, and searches the benchmark file with it
# (time, peak memory, hits); then the matcher alone for large lists of several
# scripts (build time, memory held, scan speed), each kind in its own process.
#   bench/find/terms.sh [DATA_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
data=${1:-$here/bench-data}
bin=${QUARROW_BUILD_DIR:-$here/build}/bin
for tool in quarrow-find bench_matcher; do
    [ -x "$bin/$tool" ] || { echo "bench: build $tool first"; exit 2; }
done
command -v /usr/bin/time >/dev/null || { echo "bench: needs GNU time (apt-get install time)"; exit 2; }
database=$data/bench.mdb
[ -f "$database" ] || { echo "bench: no $database"; exit 2; }
needle=$(sed -n 's/^ *"needle": "\(.*\)",$/\1/p' "$data/manifest.json" 2>/dev/null | head -n1)
needle=${needle:-quarrowneedle}
planted=$(sed -n 's/^ *"needles": \([0-9]*\),$/\1/p' "$data/manifest.json" 2>/dev/null | head -n1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list=$work/cjk.txt
"$bin/bench_matcher" --write cjk100k "$work/words"
# The needle in the middle of the list, one e-mail address (one row), and
# mixed-script terms that occur nowhere.
{
    head -n 50000 "$work/words"
    echo "$needle"
    echo "customer4242@example.com"
    printf '%s\n' "Москва東京" "naïve日本語" "Ωμέγα" "서울Seoul" "😀emoji"
    tail -n +50001 "$work/words" | head -n 49993
} > "$list"
echo "term list: $(wc -l < "$list") lines, $(( $(stat -c %s "$list") / 1024 )) KiB of UTF-8"

/usr/bin/time -f '%e %M' -o "$work/time" "$bin/quarrow-find" -j1 --format tsv -f "$list" "$database" \
    > "$work/out" 2> "$work/err" || true
read -r secs kb < "$work/time"
echo "quarrow-find -j1 -f cjk100k $(basename "$database"): ${secs} s, peak $((kb / 1024)) MB," \
     "$(wc -l < "$work/out") hit rows: $(grep -ci -- "$needle" "$work/out") with the needle" \
     "(${planted:-?} planted), $(grep -c 'customer4242@example.com' "$work/out") with the address"
[ -s "$work/err" ] && { echo "  stderr:"; head -n 5 "$work/err" | sed 's/^/  /'; }

echo "matcher alone (Ignore case):"
for kind in 1 20 1000 latin50k short100k cjk100k mixed100k; do
    "$bin/bench_matcher" "$kind"
done
