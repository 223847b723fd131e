#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (no error, no warning), installs it, runs
# the installed skavn on the sample and removes the package again; checks the Win32 zip that
# builds.sh's cross build makes. .ci/reproducible.sh checks that both are the same bytes on
# every build of one commit.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
# dpkg-shlibdeps works out the package's dependencies.
install_missing dpkg-dev man-db python3 lintian

# The times in the packages: the last commit's, as in every build of it.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export SOURCE_DATE_EPOCH

cmake --preset default > /dev/null
cmake --build --preset default
(cd build/default && rm -f skavn_*.deb && cpack -G DEB)
package="$(ls "$PWD"/build/default/skavn_*.deb)"

# Debian's own checks. Informational tags are shown but do not fail the run.
lintian --fail-on error,warning --display-info "$package"
echo "package: $(basename "$package") is clean under lintian"

apt-get install -y --reinstall "$package"
out="$(mktemp -d)"
trap 'rm -rf "$out"; apt-get remove -y skavn > /dev/null' EXIT
/usr/bin/skavn examples/sample.msi "$out/sample" > "$out/listing"
grep -q '^Binary.Logo.png ' "$out/listing"
test -f "$out/sample/ObjectPool/_1234/_1_Ole10Native.prg"
man -w skavn > /dev/null
# The copyright file holds the terms of LICENSE word for word: its last paragraph, the text of
# the licence, is LICENSE from "Permission" on, indented by one, with "." for an empty line.
diff <(sed -n '/^Permission/,$p' LICENSE) \
  <(awk '/^License: /{text = ""} /^ /{text = text $0 "\n"} END{printf "%s", text}' \
    /usr/share/doc/skavn/copyright | sed 's/^ //; s/^\.$//')
zcat /usr/share/doc/skavn/changelog.gz | grep -q "^skavn ($(dpkg-query -W -f='${Version}' skavn))"
echo "package: $(basename "$package") installs and runs, with its licence and changelog"

# The Win32 zip: skavn.exe, the manual as text, the licence and the README with CR LF, from
# the cross build that builds.sh made.
if [[ -f build/win32/skavn.exe ]]; then
  cmake --build --preset win32
  (cd build/win32 && rm -f skavn-*.zip && cpack -G ZIP)
  python3 - build/win32/skavn-*.zip <<'PY'
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
names = {n.split("/", 1)[1]: n for n in archive.namelist()}
assert sorted(names) == ["LICENSE.txt", "README.txt", "skavn.exe", "skavn.txt"], sorted(names)
licence = open("LICENSE", "rb").read().replace(b"\n", b"\r\n")
assert archive.read(names["LICENSE.txt"]) == licence, "LICENSE.txt is not LICENSE with CR LF"
readme = open("packaging/win32/README.txt", "rb").read().replace(b"\n", b"\r\n")
assert archive.read(names["README.txt"]) == readme, "README.txt is not the README with CR LF"
print("package:", sys.argv[1].rsplit("/", 1)[1], "holds", ", ".join(sorted(names)))
PY
fi
