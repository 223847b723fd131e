#!/usr/bin/env bash
# Formatting, clang-tidy and the manual page's lint: each must be clean.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
install_missing clang-format clang-tidy mandoc man-db

git ls-files '*.cc' '*.h' | xargs clang-format --dry-run --Werror

# The program's own code, each file over the compile commands of a build that compiles it:
# the default build, and the OS/2 build over its stand-in (builds.sh made it). The Win32
# variant needs the cross compiler's headers, which clang-tidy does not find here.
cmake --preset default > /dev/null
git ls-files ':(glob)driver/*.cc' ':(glob)container/*.cc' ':(glob)extract/*.cc' \
  ':(glob)platform/*.cc' ':(glob)platform/linux/*.cc' ':(glob)platform/memory/*.cc' \
  ':(glob)fuzz/*.cc' | grep -v 'fuzz/fuzz_target.cc' |
  xargs -P "$(nproc)" -n 1 clang-tidy -p build/default --quiet
if [[ -f build/os2/compile_commands.json ]]; then
  git ls-files ':(glob)platform/os2/**/*.cc' |
    xargs -P "$(nproc)" -n 1 clang-tidy -p build/os2 --quiet
fi

mandoc -T lint -W warning docs/skavn.1
warnings="$(MANWIDTH=80 man --warnings -l docs/skavn.1 2>&1 > /dev/null)"
if [[ -n "$warnings" ]]; then
  echo "$warnings"
  exit 1
fi
echo "hygiene: formatting, clang-tidy and the manual page are clean"
