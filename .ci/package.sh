#!/usr/bin/env bash
# Builds the Debian package, installs it, runs the installed skavn on the sample and removes
# the package again.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
# dpkg-shlibdeps works out the package's dependencies.
install_missing dpkg-dev man-db python3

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

# The Win32 zip: skavn.exe and the manual as text, from the cross build that builds.sh made.
if [[ -f build/win32/skavn.exe ]]; then
  cmake --build --preset win32
  (cd build/win32 && rm -f skavn-*.zip && cpack -G ZIP)
  python3 - build/win32/skavn-*.zip <<'PY'
import sys, zipfile
names = [n.split("/", 1)[1] for n in zipfile.ZipFile(sys.argv[1]).namelist()]
assert sorted(names) == ["skavn.exe", "skavn.txt"], names
print("package:", sys.argv[1].rsplit("/", 1)[1], "holds", ", ".join(sorted(names)))
PY
fi
