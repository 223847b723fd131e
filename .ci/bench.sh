#!/usr/bin/env bash
# Runs the benchmark once on tiny inputs, only to show that every step of it works: the
# writer's inputs, the peers, the limits, the table. No timing is checked.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(hyperfine 7zip libolecf-utils time python3)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" ||
    { apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/run.py --small --work "$work"
