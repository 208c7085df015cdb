#!/usr/bin/env bash
# install_tree_test.sh BUILD_DIR VERSION: `cmake --install` into a temporary
# prefix gives exactly the files of installed-files.txt; the desktop entry,
# metainfo, MIME package, icons, manual pages and completions are valid; the
# installed programs answer --version and search the installed samples.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 version=$2
source "$here/checks.sh"
skip_without desktop-file-validate appstreamcli update-mime-database xmllint file groff

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

expect_tree "$prefix" "$here/installed-files.txt"

share=$prefix/share
id=io.github.quarrow.Quarrow
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate: $(appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml")"
xmllint --noout "$share/mime/packages/$id.xml" "$share/icons/hicolor/scalable/apps/$id.svg" ||
    fail "xmllint"

# The MIME package merged with Debian's own: both extensions, and both
# headers, give the Access type the desktop entry opens.
mkdir -p "$tmp/mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$share/mime/packages/$id.xml" "$tmp/mime/packages/"
update-mime-database "$tmp/mime" >/dev/null 2>&1 || fail "update-mime-database"
type=application/vnd.ms-access
for ext in mdb accdb; do
    grep -q ":$type:\*\.$ext$" "$tmp/mime/globs2" || fail "*.$ext is not $type in globs2"
done
for header in "Standard Jet DB" "Standard ACE DB"; do
    grep -aq "$header" "$tmp/mime/magic" || fail "no magic for \"$header\""
done
# What xdg-mime answers (outside a desktop it asks mimetype, which reads the
# same database): by name alone, and by content under another name.
if command -v mimetype >/dev/null; then
    : >"$tmp/empty.accdb"
    cp "$share/quarrow/Samples/Inventory.accdb" "$tmp/inventory.bin"
    cp "$share/quarrow/Samples/Sales.mdb" "$tmp/sales.bin"
    for f in empty.accdb inventory.bin sales.bin; do
        got=$(XDG_DATA_HOME=$tmp/none XDG_DATA_DIRS=$tmp xdg-mime query filetype "$tmp/$f")
        [ "$got" = "$type" ] || fail "xdg-mime query filetype $f gives $got"
    done
fi
grep -q "^MimeType=.*$type;" "$share/applications/$id.desktop" || fail "the desktop entry does not open $type"
grep -q "^$type$" <(sed -n 's/.*<alias type="\(.*\)".*/\1/p; s/.*<mime-type type="\(.*\)".*/\1/p' \
    "$share/mime/packages/$id.xml") || fail "the MIME package does not name $type"

for png in "$share"/icons/hicolor/*x*/apps/$id.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    file -b "$png" | grep -q "^PNG image data, ${size/x/ x }, 8-bit/color RGBA" ||
        fail "$png: $(file -b "$png")"
done

for page in "$share"/man/man1/*.1.gz; do
    warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
done
for completion in "$share"/bash-completion/completions/*; do
    bash -n "$completion" || fail "$completion does not parse"
done

check_versions "$prefix/bin" "$version"
# The installed samples, found where the installed window looks for them.
out=$("$prefix/bin/quarrow-find" --format tsv -e john "$share/quarrow/Samples") ||
    fail "quarrow-find over the installed samples: status $?"
for sample in Sales.mdb Inventory.accdb; do
    grep -q "^$share/quarrow/Samples/$sample	" <<<"$out" || fail "no hit in $sample: $out"
done

[ "$failures" = 0 ]
