#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Quarrow.
# Quick when everything is there: it asks dpkg first and calls apt only for what is missing.
# scripts/setup.sh --package also installs what scripts/package.sh needs;
# scripts/setup.sh --tests also installs that and what only the tests need.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    libsqlite3-dev libxlsxwriter-dev libicu-dev libgtest-dev libssl-dev
    fonts-liberation xvfb xauth time xdg-utils xclip unzip
    mdbtools clang libclang-rt-14-dev
    xdg-utils
)
# Making the .deb: dpkg-shlibdeps (dpkg-dev) and file, which CPack uses to
# tell executables apart.
if [ "${1:-}" = --tests ] || [ "${1:-}" = --package ]; then
    packages+=(dpkg-dev file)
fi
# Only for tests: a drag source of another program (PyQt5) and a pointer
# driver for real drag and drop under Xvfb; GNU Parallel for the recipe that
# spreads a search over several machines; the checkers of the installed
# desktop files (desktop entry, AppStream metainfo, MIME package) and of the
# .deb.
if [ "${1:-}" = --tests ]; then
    packages+=(xdotool python3-pyqt5 parallel
        desktop-file-utils appstream shared-mime-info libxml2-utils libfile-mimeinfo-perl
        lintian)
fi
# The tests' oracle runs on Node.js, which brings npm with it on some machines
# (NodeSource) and not on others (Debian): ask for the commands, not the
# packages.
if [ "${1:-}" = --tests ]; then
    command -v node >/dev/null 2>&1 || packages+=(nodejs)
    command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# Independent reader used by the tests as an oracle, pinned by the lock file.
if [ "${1:-}" = --tests ] && [ -f "$here/tests/oracle/package.json" ]; then
    if [ ! -d "$here/tests/oracle/node_modules" ] ||
       [ "$here/tests/oracle/package-lock.json" -nt "$here/tests/oracle/node_modules" ]; then
        (cd "$here/tests/oracle" && npm ci --no-audit --no-fund --silent)
        touch "$here/tests/oracle/node_modules"
    fi
fi
