#!/usr/bin/env bash
# Search speed of quarrow-find on the large benchmark files, side by side with
# the mdb-export | grep pipeline and a raw byte scan (grep -F, case-sensitive
# and not; quarrow-find ignores case by default, so grep -i is its match).
# Patterns (-E) and whole words (-w) are timed beside the literal term.
#   bench/find/run.sh [DATA_DIR] [NEEDLE]
# DATA_DIR holds the benchmark databases (bench/data/generate.sh writes them
# to bench-data/ by default); NEEDLE is the planted term (by default the one
# manifest.json names). FIND_ONLY=1 leaves out the other programs' rows.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
data=${1:-$here/bench-data}
planted=$(sed -n 's/.*"needle": "\(.*\)".*/\1/p' "$data/manifest.json" 2>/dev/null | head -n 1)
needle=${2:-${NEEDLE:-${planted:-quarrowneedle}}}
find_only=${FIND_ONLY:-0}
bin=${QUARROW_BUILD_DIR:-$here/build}/bin
find_cmd=$bin/quarrow-find
[ -x "$find_cmd" ] || { echo "bench: build first (scripts/build.sh)"; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "bench: needs GNU time (apt-get install time)"; exit 2; }

mapfile -t files < <(ls "$data"/*.mdb "$data"/*.accdb 2>/dev/null)
[ ${#files[@]} -gt 0 ] || { echo "bench: no databases in $data"; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Term lists: the needle plus words that occur nowhere, so every term costs a full scan.
make_terms() {
    local n=$1 out=$2
    echo "$needle" > "$out"
    for ((i = 1; i < n; i++)); do printf 'zq%05dxv\n' "$i"; done >> "$out"
}
make_terms 20 "$work/t20"
make_terms 1000 "$work/t1000"

# Runs a command, prints "seconds peak-MB".
measure() {
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > "$work/out" 2> /dev/null || true
    # GNU time puts "Command exited with non-zero status N" first when the
    # command fails (grep -c finding nothing): the figures are the last line.
    read -r secs kb < <(tail -n 1 "$work/time")
    echo "$secs $((kb / 1024))"
}
mb() { echo $(( $(stat -c %s "$1") / 1048576 )); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

printf '%-34s %6s %8s %8s %6s\n' "case" "MB" "seconds" "MB/s" "peakMB"
for f in "${files[@]}"; do
    size=$(mb "$f")
    name=$(basename "$f")
    row() { printf '%-34s %6s %8s %8s %6s\n' "$name $1" "$size" "$2" "$(ratio "$size" "$2")" "$3"; }

    read -r t1 m1 < <(measure "$find_cmd" -j1 -e "$needle" "$f"); row "find 1 term" "$t1" "$m1"
    hits=$("$find_cmd" -j1 --format tsv -e "$needle" "$f" 2>/dev/null | wc -l)
    read -r t20 m20 < <(measure "$find_cmd" -j1 -f "$work/t20" "$f"); row "find 20 terms" "$t20" "$m20"
    read -r t1k m1k < <(measure "$find_cmd" -j1 -f "$work/t1000" "$f"); row "find 1000 terms" "$t1k" "$m1k"

    # Patterns: one holding a literal (it runs only on the values that hold
    # it), the same with the literal hidden in a group (it runs on every
    # value), and \d{3}-\d{4}, whose only literal "-" also reaches the number
    # and date columns, beside the literal term "-" that reads the same ones.
    # Then whole words, for the literal term and the pattern.
    pattern="${needle:0:7}\\w+${needle: -3}"
    hidden="(?:${needle:0:7})\\w+(?:${needle: -3})"
    read -r tp mp < <(measure "$find_cmd" -j1 -E "$pattern" "$f"); row "find -E with literal" "$tp" "$mp"
    read -r th mh < <(measure "$find_cmd" -j1 -E "$hidden" "$f"); row "find -E no literal" "$th" "$mh"
    read -r tn mn < <(measure "$find_cmd" -j1 -E '\d{3}-\d{4}' "$f"); row "find -E \d{3}-\d{4}" "$tn" "$mn"
    read -r td md < <(measure "$find_cmd" -j1 -e - "$f"); row "find -e -" "$td" "$md"
    read -r tw mw < <(measure "$find_cmd" -j1 -w -e "$needle" "$f"); row "find -w" "$tw" "$mw"
    read -r twp mwp < <(measure "$find_cmd" -j1 -w -E "$pattern" "$f"); row "find -w -E" "$twp" "$mwp"
    echo "  -E $pattern: $("$find_cmd" -j1 --format tsv -E "$pattern" "$f" 2>/dev/null | wc -l) hits," \
         "-w: $("$find_cmd" -j1 --format tsv -w -e "$needle" "$f" 2>/dev/null | wc -l) hits;" \
         "over 1 term: -E with literal $(ratio "$tp" "$t1"), -E no literal $(ratio "$th" "$t1")," \
         "-w $(ratio "$tw" "$t1"), -w -E $(ratio "$twp" "$t1"); \d{3}-\d{4} over -e -: $(ratio "$tn" "$td")"
    [ "$find_only" = 1 ] && continue

    # The same tables through mdb-export, counted by grep.
    cat > "$work/export.sh" <<SH
for t in \$(mdb-tables -1 "$f"); do mdb-export "$f" "\$t"; done | grep -F -i -c "$needle"
SH
    read -r te me < <(measure bash "$work/export.sh"); row "mdb-export|grep" "$te" "$me"
    exported=$(cat "$work/out")
    # grep's count goes to a file (see measure): with its output on /dev/null
    # GNU grep would stop at the first match.
    read -r tg mg < <(measure grep -F -c -a "$needle" "$f"); row "grep -F -a" "$tg" "$mg"
    read -r tgi mgi < <(measure grep -F -c -a -i "$needle" "$f"); row "grep -F -a -i" "$tgi" "$mgi"
    echo "  hits: quarrow-find $hits, mdb-export|grep $exported lines;" \
         "1000 terms / 1 term: $(ratio "$t1k" "$t1");" \
         "mdb-export / find: $(ratio "$te" "$t1"); find / raw grep: $(ratio "$t1" "$tg");" \
         "find / raw grep -i: $(ratio "$t1" "$tgi")"
done

if [ ${#files[@]} -ge 2 ] && [ "$find_only" != 1 ]; then
    read -r s1 _ < <(measure "$find_cmd" -j1 -e "$needle" "${files[0]}" "${files[1]}")
    read -r s2 m2 < <(measure "$find_cmd" -j2 -e "$needle" "${files[0]}" "${files[1]}")
    echo "two files: -j1 ${s1}s, -j2 ${s2}s (speed-up $(ratio "$s1" "$s2")), peak ${m2} MB"
fi
