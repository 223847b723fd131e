#!/usr/bin/env bash
# Formatting, clang-tidy and the manual page's lint: each must be clean.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
# clang++ configures the fuzz build, whose target clang-tidy reads too.
install_missing clang-format clang-tidy clang mandoc man-db python3

git ls-files '*.cc' '*.h' | xargs clang-format --dry-run --Werror

# The files of this tree that a build compiles, sorted; what a build generates in its own
# folder and what comes from outside the tree are not ours to lint.
compiled_files() {
  python3 -c '
import json, os, sys
for entry in json.load(open(os.path.join(sys.argv[1], "compile_commands.json"))):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]))
    if not path.startswith(("../", "build/")):
        print(path)' "$1" | LC_ALL=C sort -u
}

# Every file, each over the compile commands of the first of these builds that compiles it:
# the default build, the OS/2 build over its stand-in, the fuzz build. The Win32 variant needs
# the cross compiler's headers, which clang-tidy does not find here.
linted="$(mktemp)"
trap 'rm -f "$linted" "$linted.new"' EXIT
for preset in default os2 fuzz; do
  cmake --preset "$preset" > /dev/null
  LC_ALL=C comm -23 <(compiled_files "build/$preset") "$linted" > "$linted.new"
  xargs -r -P "$(nproc)" -n 1 clang-tidy -p "build/$preset" --quiet < "$linted.new"
  LC_ALL=C sort -u "$linted" "$linted.new" -o "$linted"
done

mandoc -T lint -W warning docs/skavn.1
warnings="$(MANWIDTH=80 man --warnings -l docs/skavn.1 2>&1 > /dev/null)"
if [[ -n "$warnings" ]]; then
  echo "$warnings"
  exit 1
fi
echo "hygiene: formatting, clang-tidy and the manual page are clean"
