#!/usr/bin/env bash
# The Linux build on the other machines Debian ships for, each with its whole suite (the
# end-to-end tests included) under qemu-user: s390x (big-endian), arm64 and armhf (unsigned
# char; armhf with 32-bit long and size_t). Debian's cross compilers build them and GoogleTest
# is built for each from Debian's googletest sources. Installs what a fresh machine lacks.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
install_missing g++-s390x-linux-gnu g++-aarch64-linux-gnu g++-arm-linux-gnueabihf googletest \
  qemu-user

for arch in s390x arm64 armhf; do
  echo "=== Linux $arch under qemu-user ($(date +%T))"
  cmake --workflow --preset "$arch" --fresh
done
echo "=== done ($(date +%T))"
