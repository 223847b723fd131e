#!/usr/bin/env bash
# Runs the fuzz target over the whole program for a bounded time on every core, with the seed
# corpus made by the compound-file writer and the real files. Fails on any crash, sanitizer
# report, leak, broken guarantee, input slower than 2 seconds or over 1 GiB of memory, and
# prints each failing input so that it can be added to tests/data/fuzz_regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${SKAVN_FUZZ_SECONDS:-600}"
work="build/fuzz-run"

cmake --preset fuzz
cmake --build --preset fuzz
rm -rf "$work"
mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
build/fuzz/fuzz/make_fuzz_seeds "$work/seeds"
find tests/data/corpus tests/data/fuzz_regressions -type f ! -name '*.json' ! -name '*.md' \
  -exec cp {} "$work/seeds/" \;

status=0
build/fuzz/fuzz/skavn_fuzz -fork="$(nproc)" -max_total_time="$seconds" -timeout=2 \
  -rss_limit_mb=1024 -malloc_limit_mb=1024 -max_len=131072 \
  -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 \
  -dict=fuzz/compound.dict -artifact_prefix="$work/artifacts/" \
  "$work/corpus" "$work/seeds" 2>&1 | tail -n 40 || status=$?

artifacts=("$work"/artifacts/*)
if [[ -e "${artifacts[0]}" ]]; then
  for artifact in "${artifacts[@]}"; do
    echo "failing input $(basename "$artifact") ($(stat -c %s "$artifact") bytes), base64:"
    head -c 65536 "$artifact" | base64
  done
  status=1
fi
exit "$status"
