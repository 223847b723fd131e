#!/usr/bin/env bash
# Builds the Debian package as Debian builds it (packaging/debian_build.sh), checks it with
# lintian (no error, no warning; informational tags shown) and hardening-check, unpacks it into
# a folder of its own and runs the skavn found there on the sample: nothing is installed on
# this machine. Checks the Win32 zip that builds.sh's cross build makes. .ci/reproducible.sh
# checks that both are the same bytes on every build of one commit.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
# dpkg-shlibdeps works out the package's dependencies; hardening-check is in devscripts.
install_missing dpkg-dev file man-db python3 lintian devscripts g++ cmake ninja-build

# The times in the packages: the last commit's, as in every build of it.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export SOURCE_DATE_EPOCH

package="$(packaging/debian_build.sh build/package)"

# Debian's own checks. Informational tags are shown but do not fail the run; of the hardening
# tags only the fortify one may show, as the program calls no function that fortify checks.
lintian --fail-on error,warning --display-info "$package" | tee build/package/lintian.txt
if grep '^[EWI]: .* hardening-' build/package/lintian.txt | grep -v hardening-no-fortify-functions
then
  echo "package: lintian reports a hardening tag"
  exit 1
fi
echo "package: $(basename "$package") is clean under lintian"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root/installed"
skavn="$root/installed/usr/bin/skavn"

# Stack protector, PIE, RELRO and immediate binding; the fortify flag was passed, but with
# no function to protect hardening-check can find no protected call, so that line is not read.
hardening-check --nofortify --nocfprotection "$skavn"
if readelf -S "$skavn" | grep -q '\.comment'; then
  echo "package: the program keeps its .comment section"
  exit 1
fi

# Installed-Size as dpkg-gencontrol counts it: 1 KiB for each folder, each file rounded up.
counted="$(find "$root/installed" -printf '%y %s\n' |
  awk '$1 == "f" {size += int(($2 + 1023) / 1024); next} {size += 1} END {print size}')"
stated="$(dpkg-deb -f "$package" Installed-Size)"
if [[ "$counted" != "$stated" ]]; then
  echo "package: Installed-Size is $stated, the files take $counted"
  exit 1
fi

"$skavn" examples/sample.msi "$root/sample" > "$root/listing"
grep -q '^Binary.Logo.png ' "$root/listing"
test -f "$root/sample/ObjectPool/_1234/_1_Ole10Native.prg"
page="$root/installed/usr/share/man/man1/skavn.1.gz"
zcat "$page" | grep -qx ".Os skavn $(dpkg-deb -f "$package" Version)"
MANWIDTH=80 man -l "$page" > /dev/null
# The copyright file holds the terms of LICENSE word for word: its last paragraph, the text of
# the licence, is LICENSE from "Permission" on, indented by one, with "." for an empty line.
diff <(sed -n '/^Permission/,$p' LICENSE) \
  <(awk '/^License: /{text = ""} /^ /{text = text $0 "\n"} END{printf "%s", text}' \
    "$root/installed/usr/share/doc/skavn/copyright" | sed 's/^ //; s/^\.$//')
zcat "$root/installed/usr/share/doc/skavn/changelog.gz" |
  grep -q "^skavn ($(dpkg-deb -f "$package" Version))"
echo "package: $(basename "$package") unpacks and runs, with its manual, licence and changelog"

# The Win32 zip: skavn.exe, the manual as text, the licence and the README with CR LF, from
# the cross build that builds.sh made.
if [[ -f build/win32/skavn.exe ]]; then
  cmake --build --preset win32
  (cd build/win32 && rm -f skavn-*.zip && cpack -G ZIP)
  python3 - build/win32/skavn-*.zip "$(dpkg-deb -f "$package" Version)" <<'PY'
import re, sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
names = {n.split("/", 1)[1]: n for n in archive.namelist()}
assert sorted(names) == ["LICENSE.txt", "README.txt", "skavn.exe", "skavn.txt"], sorted(names)
licence = open("LICENSE", "rb").read().replace(b"\n", b"\r\n")
assert archive.read(names["LICENSE.txt"]) == licence, "LICENSE.txt is not LICENSE with CR LF"
# The version resource holds each value as UTF-16 text after its name, a NUL and up to one
# unit of padding.
def text(value):
    return re.escape(value.encode("utf-16-le"))
program = archive.read(names["skavn.exe"])
for key in ("FileVersion", "ProductVersion"):
    pattern = text(key) + b"\0\0(\0\0)?" + text(sys.argv[2]) + b"\0\0"
    assert re.search(pattern, program), "skavn.exe has no " + key + " " + sys.argv[2]
readme = open("packaging/win32/README.txt", "rb").read().replace(b"\n", b"\r\n")
assert archive.read(names["README.txt"]) == readme, "README.txt is not the README with CR LF"
print("package:", sys.argv[1].rsplit("/", 1)[1], "holds", ", ".join(sorted(names)))
PY
fi
