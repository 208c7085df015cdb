#!/usr/bin/env bash
# Spreads one quarrow-find search over several machines with GNU Parallel.
#
#   examples/find-on-machines.sh MACHINES FILELIST [quarrow-find options...]
#
# MACHINES is GNU Parallel's --sshloginfile: one login per line
# ("alice@server1", "8/server2" for 8 jobs there, ":" for this machine).
# FILELIST holds the databases' paths, one per line, as every machine sees
# them (the same file share mounted at the same place). The list is cut into
# pieces of QUARROW_PIECE paths (default 50); each piece goes to the next free
# machine, which runs `quarrow-find - --format jsonl OPTIONS` over it, and the
# pieces' outputs are written in list order: the same lines, in the same
# order, as one quarrow-find over the whole list. Failures go to standard
# error. The exit status is quarrow-find's: 0 something found, 1 nothing,
# 2 a file failed (or a machine could not be reached).
#
# QUARROW_FIND names the program on the machines (default: quarrow-find).
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 MACHINES FILELIST [quarrow-find options...]" >&2
    exit 2
fi
machines=$1
list=$2
shift 2
piece=${QUARROW_PIECE:-50}
program=${QUARROW_FIND:-quarrow-find}

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# --pipe -N: PIECE lines of the list on each job's standard input;
# -k: outputs in input order; -q: the options reach the far side quoted.
status=0
parallel --will-cite --pipe -N "$piece" -k -q --joblog "$log" \
    --sshloginfile "$machines" \
    "$program" - --format jsonl "$@" < "$list" || status=$?

# Each piece's own status: quarrow-find's 1 (nothing found) is no failure.
# Parallel's status above is only the number of pieces that did not exit 0.
found=0
failed=0
while IFS=$'\t' read -r _ _ _ _ _ _ exitval signal _; do
    case "$exitval" in
        Exitval) continue ;; # the header
        0) found=1 ;;
        1) ;;
        *) failed=1 ;;
    esac
    [ "$signal" = 0 ] || failed=1
done < "$log"
# Parallel itself failed (a bad login file, say) before any piece ran.
if [ "$status" -gt 100 ] || { [ "$status" -ne 0 ] && [ ! -s "$log" ]; }; then
    failed=1
fi
if [ "$failed" = 1 ]; then exit 2; fi
if [ "$found" = 1 ]; then exit 0; fi
exit 1
