#!/usr/bin/env bash
# Builds the Debian package, installs it, runs the installed skavn on the sample and removes
# the package again.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default > /dev/null
cmake --build --preset default
(cd build/default && rm -f skavn_*.deb && cpack -G DEB)
package="$(ls "$PWD"/build/default/skavn_*.deb)"
apt-get install -y --reinstall "$package"

out="$(mktemp -d)"
trap 'rm -rf "$out"; apt-get remove -y skavn > /dev/null' EXIT
/usr/bin/skavn examples/sample.msi "$out/sample" > "$out/listing"
grep -q '^Binary.Logo.png ' "$out/listing"
test -f "$out/sample/ObjectPool/_1234/_1_Ole10Native.prg"
man -w skavn > /dev/null
echo "package: $(basename "$package") installs and runs"
