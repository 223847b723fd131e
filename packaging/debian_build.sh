#!/usr/bin/env bash
# Builds the Debian package the way Debian builds its packages: CMAKE_BUILD_TYPE=None with the
# flags of dpkg-buildflags, every hardening feature asked for (stack protector, fortify, PIE,
# RELRO, immediate binding), the program alone without the tests, debug paths that name no
# folder of this machine. Prints the package's path.
#
#   packaging/debian_build.sh <build folder> [cmake options, e.g. -DSKAVN_MAINTAINER=...]
#
# The times in the package are SOURCE_DATE_EPOCH when set, otherwise the commit's (see
# packaging/package_times.cmake); any umask and any file system give the same bytes.
set -euo pipefail
build="$(realpath -m "$1")"
shift
cd "$(dirname "$0")/.."

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# dpkg-buildflags maps the folder it runs in (this source tree) to "." in debug information.
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
  -DSKAVN_FIXED_DEBUG_PATHS=ON -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "$@" > /dev/null
cmake --build "$build" --target skavn > /dev/null
rm -f "$build"/skavn_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
ls "$build"/skavn_*.deb
