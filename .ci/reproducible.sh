#!/usr/bin/env bash
# Reproducible packages: builds the Debian package and the Win32 zip twice, each time from a
# fresh clone of the committed HEAD, in two different folders, seconds apart, the second under
# another time zone and locale and with another umask for the clone and the build, and fails
# unless both builds give the same bytes. Only what the packages hold is built, without the
# tests.
#
# Both folders are on one file system: the Debian package's Installed-Size, as cpack counts it,
# includes the size that the file system gives each folder (4096 bytes on ext4, less on tmpfs).
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
install_missing git cmake ninja-build g++ dpkg-dev g++-mingw-w64-i686-win32 mandoc bsdextrautils \
  unzip

# Every time in the packages is the last commit's.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export SOURCE_DATE_EPOCH

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# build_packages <folder>: clones HEAD into <folder>/skavn and leaves the packages in
# <folder>/packages.
build_packages() {
  local clone="$1/skavn"
  git clone --quiet "$PWD" "$clone"
  mkdir "$1/packages"
  (
    cd "$clone"
    cmake --preset default -DSKAVN_TESTS=OFF -DBUILD_TESTING=OFF > /dev/null
    cmake --build --preset default --target skavn > /dev/null
    cmake --preset win32 -DSKAVN_TESTS=OFF -DBUILD_TESTING=OFF > /dev/null
    cmake --build --preset win32 > /dev/null
    # cpack writes the members of the .deb itself and puts their modes, which follow the
    # umask, in its headers: packing is done under Debian's usual umask.
    umask 0022
    (cd build/default && cpack -G DEB > /dev/null)
    (cd build/win32 && cpack -G ZIP > /dev/null)
  )
  cp "$clone"/build/default/skavn_*.deb "$clone"/build/win32/skavn-*-win32.zip "$1/packages/"
}

# explain <one> <other>: what differs between two packages, in their headers and member by
# member.
explain() {
  mkdir -p "$work/explain/1" "$work/explain/2"
  case "$1" in
    *.deb)
      diff <(ar tv "$1") <(ar tv "$2") || true
      diff <(dpkg-deb -c "$1") <(dpkg-deb -c "$2") || true
      dpkg-deb -R "$1" "$work/explain/1"
      dpkg-deb -R "$2" "$work/explain/2"
      ;;
    *.zip)
      diff <(zipinfo -v "$1" | tail -n +2) <(zipinfo -v "$2" | tail -n +2) || true
      unzip -q "$1" -d "$work/explain/1"
      unzip -q "$2" -d "$work/explain/2"
      ;;
  esac
  diff -r "$work/explain/1" "$work/explain/2" || true
  rm -rf "$work/explain"
}

echo "=== first build ($(date +%T))"
build_packages "$work/first"
sleep 2
second="$work/second/somewhere/else"
echo "=== second build ($(date +%T)) in $second, under another umask, time zone and locale"
mkdir -p "$second"
(
  umask 0002
  export TZ=UTC-14 LC_ALL=C.UTF-8
  build_packages "$second"
)

status=0
count=0
for one in "$work"/first/packages/*; do
  name="$(basename "$one")"
  other="$second/packages/$name"
  count=$((count + 1))
  if [[ -f "$other" ]] && cmp -s "$one" "$other"; then
    echo "reproducible: $name $(sha256sum < "$one" | cut -d ' ' -f 1)"
  else
    echo "NOT reproducible: $name"
    sha256sum "$one" "$other" || true
    if [[ -f "$other" ]]; then explain "$one" "$other"; fi
    status=1
  fi
done
if ((count != 2)); then
  echo "expected a Debian package and a Win32 zip, found $count packages"
  status=1
fi
exit "$status"
