#!/usr/bin/env bash
# Remakes the README's pictures with the program's own preview and icon modes:
#   bash scripts/make-pictures.sh [path/to/dramwell]   (default build/dramwell)
# A home folder of its own keeps the user's settings out of them.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${1:-build/dramwell}
OUT=docs/images
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$OUT"
run() { env -i HOME="$HOME_DIR" PATH=/usr/bin:/bin "$BIN" "$@"; }
run --render "$OUT/device.png" --live --frac 0.62
run --render "$OUT/stats.png" --live --frac 0.62 --screen stats --theme pager
run --render "$OUT/mini.png" --compact --frac 0.18 --theme noir
run --icon "$OUT/tray-icons-light.png" 0.07,0.25,0.5,0.75,1 --panel light
run --icon "$OUT/tray-icons-dark.png" 0.07,0.25,0.5,0.75,1 --panel dark
echo "make-pictures.sh: wrote $(ls "$OUT" | tr '\n' ' ')"
