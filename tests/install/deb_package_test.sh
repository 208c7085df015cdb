#!/usr/bin/env bash
# deb_package_test.sh BUILD_DIR VERSION MKACCESS: packs the built tree with
# CPack's DEB generator (what scripts/package.sh does after building), then:
# the .deb holds the files of installed-files.txt under /usr, its
# dependencies come from dpkg-shlibdeps, apt would install it, lintian finds
# no error, and the unpacked quarrow-find answers --version and searches a
# generated database.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 version=$2 mkaccess=$3
source "$here/checks.sh"
skip_without cpack dpkg-deb dpkg-shlibdeps lintian file

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
    { echo "FAIL: cpack"; cat "$tmp/cpack.log"; exit 1; }
debs=("$tmp"/out/quarrow_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}

dpkg-deb -x "$deb" "$tmp/root" || fail "dpkg-deb -x"
sed 's|^\([^#]\)|usr/\1|' "$here/installed-files.txt" >"$tmp/expected"
expect_tree "$tmp/root" "$tmp/expected"

[ "$(dpkg-deb -f "$deb" Package)" = quarrow ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6core6 libsqlite3-0 libssl3 libxlsxwriter; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# apt would install it: every dependency is met (a simulation, nothing changes).
if command -v apt-get >/dev/null; then
    apt-get install -s -qq "$deb" >"$tmp/apt.log" 2>&1 || fail "apt-get install -s: $(cat "$tmp/apt.log")"
fi

lintian --fail-on error --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 ||
    fail "lintian reports errors: $(cat "$tmp/lintian.log")"
grep '^E:' "$tmp/lintian.log" && fail "lintian reports errors"

# The unpacked programs run from where they lie: Qt and the other libraries
# are the system's.
bin=$tmp/root/usr/bin
check_versions "$bin" "$version"
"$mkaccess" "$here/fixture.json" "$tmp/lamps.accdb" || fail "mkaccess"
expect_output "quarrow-find over a generated database" 0 \
    "$tmp/lamps.accdb	Brassworks of Quillon	Lanterns	Maker" \
    "$bin/quarrow-find" --format tsv -e quillon "$tmp/lamps.accdb"

[ "$failures" = 0 ]
