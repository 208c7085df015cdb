#!/usr/bin/env bash
# options_documented_test.sh BIN_DIR SOURCE_DIR: every option that
# quarrow-find and quarrow-dump list in --help is described in their manual
# page and offered by their bash completion, and neither names an option the
# program lacks.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1 source=$2
source "$here/checks.sh"

# The options of a text, one a line: -x and --long-name.
options_of() { grep -oE -- '(^|[ ,[(])--?[A-Za-z][A-Za-z-]*' | sed 's/^[ ,[(]//' | sort -u; }

for program in quarrow-find quarrow-dump; do
    help=$("$bin/$program" --help | options_of)
    [ -n "$help" ] || fail "$program --help lists no option"
    man=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$source/data/man/$program.1" | options_of)
    # The completion's list of options: the word list that starts with one.
    completion=$(tr '\n' ' ' <"$source/data/completions/$program" |
        grep -oE "compgen -W '-[^']*'" | sed "s/^compgen -W '//" | options_of)
    for documented in man completion; do
        missing=$(comm -23 <(echo "$help") <(echo "${!documented}"))
        stray=$(comm -13 <(echo "$help") <(echo "${!documented}"))
        [ -z "$missing" ] || fail "$program: the $documented lacks $(echo $missing)"
        [ -z "$stray" ] || fail "$program: the $documented names $(echo $stray), which --help lacks"
    done
done

[ "$failures" = 0 ]
