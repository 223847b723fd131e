#!/usr/bin/env bash
# Runs the benchmark once on tiny inputs, only to show that every step of it works: the
# writer's inputs, the peers, the limits, the table. No timing is checked. Then counts the
# functions one stream passes, so that the count keeps working too.
set -euo pipefail
cd "$(dirname "$0")/.."

source .ci/install.sh
install_missing hyperfine 7zip libolecf-utils time python3 llvm

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/run.py --small --work "$work" --tmpfs "$work/tmpfs"
python3 bench/stream_path/stream_path.py --build-dir "$work/stream-path"
