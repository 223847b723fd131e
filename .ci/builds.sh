#!/usr/bin/env bash
# The other deliverables and their suites: Linux i386, the Win32 console build under Wine and
# the OS/2 build over its stand-in. Installs what a fresh machine lacks. Every build runs the
# same end-to-end tests; i386 and OS/2 also run all the others. The other machines Debian
# builds for are in .ci/arches.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
source .ci/install.sh
# i386 is built with Debian's cross compiler, which installs beside the others (gcc-multilib
# does not), and its tests run under qemu-user. mandoc and col render the manual as text for
# the Win32 zip; locales gives Wine its code pages.
install_missing g++-i686-linux-gnu qemu-user googletest g++-mingw-w64-i686-win32 wine \
  wine32:i386 mandoc bsdextrautils locales

# Wine takes the system's ANSI code page from the locale: 1252, 1251, 932 and 936.
wine_locales=(en_US.UTF-8 ru_RU.UTF-8 ja_JP.UTF-8 zh_CN.UTF-8)
# Generates those that the machine lacks; a missing one would leave Wine at 1252 unnoticed.
generate_locales() {
  local locale available
  available="$(locale -a)"
  for locale in "$@"; do
    if ! grep -qix "${locale/UTF-8/utf8}" <<< "$available"; then
      localedef -i "${locale%%.*}" -f UTF-8 "$locale"
    fi
  done
}

section() { echo "=== $1 ($(date +%T))"; }

section "Linux i386"
cmake --workflow --preset i386 --fresh

section "OS/2 over the stand-in"
cmake --workflow --preset os2 --fresh

section "Win32 console build"
cmake --preset win32 --fresh
cmake --build --preset win32
# Its end-to-end tests run from the host build.
if [[ ! -x build/default/tests/skavn_end_to_end_tests ]]; then
  cmake --preset default
  cmake --build --preset default
fi
export WINEPREFIX="$PWD/build/win32/wineprefix" WINEDEBUG=-all
generate_locales "${wine_locales[@]}"
# Wine gives the host its file names as UTF-8 under a UTF-8 locale, as the tests expect.
export LANG=C.UTF-8 LC_ALL=
# The first start makes the prefix; a persistent server keeps Wine's helpers out of each run.
wineserver -p 2>/dev/null || true  # a server already running is kept
trap 'wineserver -k || true' EXIT
wineboot -i >/dev/null 2>&1
wine cmd /c exit >/dev/null 2>&1 || true
ctest --preset win32
# The names' own tests try every code page themselves; the corpus runs again under each of the
# others (its files hold names outside ASCII).
for locale in "${wine_locales[@]:1}"; do
  echo "--- the corpus under $locale"
  LC_ALL=$locale ctest --preset win32 -R '^CorpusExtraction\.'
done
section "done"
