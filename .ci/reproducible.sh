#!/usr/bin/env bash
# Reproducible packages: builds the Debian package and the Win32 zip four times from the
# committed HEAD, and fails unless every build gives the same bytes as the first. The builds
# differ in all a builder's machine may differ in: a clone or the release tarball that `git
# archive` makes (RELEASING.md), umask 077 or 002 for the sources and the build, an ext4 or a
# tmpfs folder (a tmpfs is mounted for it; CI runs as root), the folder's path, the time zone
# and the locale, seconds apart. No SOURCE_DATE_EPOCH is given: each build takes the commit
# time from its own tree. Only what the packages hold is built, without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
install_missing git cmake ninja-build g++ dpkg-dev g++-mingw-w64-i686-win32 mandoc bsdextrautils \
  unzip util-linux
unset SOURCE_DATE_EPOCH

work="$PWD/build/reproducible"
memory="$work/tmpfs"
cleanup() {
  if mountpoint -q "$memory"; then umount "$memory"; fi
  rm -rf "$work"
}
trap cleanup EXIT
cleanup
mkdir -p "$work/ext4" "$memory"
mount -t tmpfs -o size=512m,mode=0755 skavn-reproducible "$memory"
disk_type="$(findmnt -no FSTYPE -T "$work/ext4")"
if [[ "$disk_type" == tmpfs ]]; then
  echo "the build folder $work lies on a tmpfs: the builds would not meet two file systems"
  exit 1
fi

# build_packages <folder> <clone|tarball>: puts HEAD's sources in <folder>/skavn, from a clone
# or from the release tarball, builds both packages there and leaves them in
# <folder>/packages.
build_packages() {
  local tree="$1/skavn"
  mkdir -p "$1/packages"
  if [[ "$2" == clone ]]; then
    git clone --quiet "$PWD" "$tree"
  else
    git archive --format=tar.gz --prefix=skavn/ HEAD > "$1/skavn.tar.gz"
    tar -xzf "$1/skavn.tar.gz" -C "$1"
  fi
  (
    cd "$tree"
    packaging/debian_build.sh build/package > /dev/null
    cmake --preset win32 > /dev/null
    cmake --build --preset win32 > /dev/null
    (cd build/win32 && cpack -G ZIP > /dev/null)
  )
  cp "$tree"/build/package/skavn_*.deb "$tree"/build/win32/skavn-*-win32.zip "$1/packages/"
}

# explain <one> <other>: what differs between two packages, in their headers and member by
# member.
explain() {
  mkdir -p "$work/explain/1" "$work/explain/2"
  case "$1" in
    *.deb)
      diff <(ar tv "$1") <(ar tv "$2") || true
      diff <(dpkg-deb -I "$1") <(dpkg-deb -I "$2") || true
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

# The builds: folder, sources, umask, time zone and locale.
builds=(
  "$work/ext4/one clone 077 UTC0 C"
  "$work/ext4/two/somewhere/else tarball 002 UTC-14 C.UTF-8"
  "$memory/three clone 002 UTC+11 C.UTF-8"
  "$memory/four/deeper/still tarball 077 UTC0 C"
)
for build in "${builds[@]}"; do
  read -r folder sources mask zone locale <<< "$build"
  (
    umask "$mask"
    export TZ="$zone" LC_ALL="$locale"
    mkdir -p "$folder"
    echo "=== $(date +%T): from a $sources in $folder ($(findmnt -no FSTYPE -T "$folder")), umask $mask, TZ=$zone, LC_ALL=$locale"
    build_packages "$folder" "$sources"
  )
  sleep 1
done

status=0
first="${builds[0]%% *}"
count=0
for one in "$first"/packages/*; do
  name="$(basename "$one")"
  count=$((count + 1))
  for build in "${builds[@]:1}"; do
    other="${build%% *}/packages/$name"
    if [[ -f "$other" ]] && cmp -s "$one" "$other"; then
      echo "reproducible: $name in ${build%% *}"
    else
      echo "NOT reproducible: $name in ${build%% *}"
      sha256sum "$one" "$other" || true
      if [[ -f "$other" ]]; then explain "$one" "$other"; fi
      status=1
    fi
  done
  echo "$name $(sha256sum < "$one" | cut -d ' ' -f 1)"
done
if ((count != 2)); then
  echo "expected a Debian package and a Win32 zip, found $count packages"
  status=1
fi
exit "$status"
