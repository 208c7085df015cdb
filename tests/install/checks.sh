# Checks shared by the tests of an installed tree and of the .deb; sourced.
# Each check prints "FAIL: ..." and counts in $failures instead of stopping,
# so one run lists every problem.

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# skip_without COMMAND...: ends the test as skipped (77) when one is missing.
skip_without() {
    for c in "$@"; do
        if ! command -v "$c" >/dev/null 2>&1; then
            echo "SKIP: $c is not installed (scripts/setup.sh --tests installs it)"
            exit 77
        fi
    done
}

# expect_tree ROOT LIST: the files under ROOT are exactly the paths of LIST
# (one a line, relative to ROOT, # comments and blank lines ignored).
expect_tree() {
    local root=$1 list=$2
    local want got
    want=$(grep -v -e '^#' -e '^$' "$list" | sort)
    got=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
    if [ "$want" != "$got" ]; then
        fail "files under $root differ from $list:"
        diff <(echo "$want") <(echo "$got") | grep '^[<>]' | sed 's/^</  missing:/; s/^>/  extra:  /' >&2
    fi
}

# expect_output "DESCRIPTION" EXPECTED_STATUS EXPECTED_TEXT COMMAND...: the
# command ends with the status and prints the text on stdout (exactly).
expect_output() {
    local what=$1 status=$2 text=$3
    shift 3
    local out rc=0
    out=$("$@" 2>&1) || rc=$?
    [ "$rc" = "$status" ] || fail "$what: exit status $rc, expected $status; it printed: $out"
    [ "$out" = "$text" ] || fail "$what: printed [$out], expected [$text]"
}

# check_versions BIN VERSION: every program answers --version on stdout, the
# window without a display (it must not open one).
check_versions() {
    local bin=$1 version=$2
    expect_output "quarrow-find --version" 0 "quarrow-find $version" "$bin/quarrow-find" --version
    expect_output "quarrow-dump --version" 0 "quarrow-dump $version" "$bin/quarrow-dump" --version
    expect_output "quarrow --version" 0 "quarrow $version" \
        env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$bin/quarrow" --version
}
