#!/usr/bin/env bash
# Builds the saved queries' libFuzzer target with clang in its own build
# folder and runs it with a fixed random seed for a bounded number of inputs,
# with the Access SQL dictionary. Seeds: a few written here, and, from the
# corpus folders given, every Expression and Name1 text of MSysQueries (as
# expressions) and every saved query's SQL (as SQL text), read with
# quarrow-dump into a folder of this run's own.
#   fuzz/run_query.sh BUILD_DIR SECONDS RUNS QUARROW_DUMP [CORPUS_DIR...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
seconds=$2
runs=$3
dump=$4
shift 4
"$here/fuzz/build.sh" "$build" query_fuzzer

seeds=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$seeds" "$work"' EXIT
# The first byte: E for an expression, S for SQL text.
n=0
while IFS= read -r seed; do
    n=$((n + 1))
    printf '%s' "$seed" > "$seeds/builtin-$n"
done <<'SEEDS'
ELeft([Txt],2) & Mid([Txt],2,1) & Right$([Txt],1)
EIIf([Num]>0,[Dt],Null) + DateSerial(2023,2,29)
ENz([Nul],"x") Like "[a-c]*#?"
EFormat([Dt],"mmm d yyyy") & Space(3) & String(2,"ab")
E[Num] Mod 3 \ 2 ^ 2 Between 1 And 10 Or Not [Flag]
ESum(CCur([Dbl]*[Num])) / Count(*)
EDateDiff("ww",[Dt],#1/2/2003 10:00 PM#,2) In (1,2,(SELECT Num FROM T))
ESwitch([Num]=1,"one",[Num]=2,"two") & Choose(2,"a","b") & InStr(1,[Txt],"b",0)
SSELECT Txt, Num FROM T WHERE Num > 0 ORDER BY Txt
SSELECT T.Txt AS A, Sum(T.Num) AS S FROM T GROUP BY T.Txt HAVING Sum(T.Num) > 1
SSELECT Left(Txt,1) FROM T UNION SELECT Format(Dt,"yyyy") FROM T
STABLE T
S(SELECT Txt FROM T WHERE Txt Like "a*")
SSELECT x.Txt FROM (SELECT Txt FROM T) AS x INNER JOIN T ON x.Txt = T.Txt
SEEDS

if [ -x "$dump" ]; then
    for dir in "$@"; do
        [ -d "$dir" ] || continue
        find "$dir" -maxdepth 1 -type f \( -name '*.mdb' -o -name '*.accdb' \) -size -16M | while read -r f; do
            { "$dump" "$f" --table MSysQueries 2>/dev/null || true; } |
                python3 "$here/fuzz/query_seeds.py" expressions "$seeds" "$(basename "$f")"
            { "$dump" "$f" --queries 2>/dev/null || true; } |
                python3 "$here/fuzz/query_seeds.py" sql "$seeds" "$(basename "$f")"
        done
    done
fi
echo "fuzz: $(ls "$seeds" | wc -l) seeds, ${seconds}s or $runs inputs"
cd "$work"
status=0
"$build/fuzz/query_fuzzer" -dict="$here/fuzz/query.dict" -max_len=4096 -timeout=25 -rss_limit_mb=2048 -seed=1 \
    -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 "$seeds" > fuzz.log 2>&1 || status=$?
grep -E "stat::(number_of_executed_units|new_units_added|peak_rss_mb)" fuzz.log || true
if [ "$status" -ne 0 ] || grep -q "runtime error:" fuzz.log; then
    # The report and the input that caused it stay in the work folder.
    trap 'rm -rf "$seeds"' EXIT
    grep -B2 -A40 -m1 -E "runtime error:|ERROR: |==ERROR" fuzz.log || tail -60 fuzz.log
    echo "fuzz: query_fuzzer failed; its report and input are in $work"
    exit 1
fi
echo "fuzz: query_fuzzer: no crash, no hang, no leak, no undefined behaviour"
