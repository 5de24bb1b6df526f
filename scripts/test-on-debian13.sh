#!/usr/bin/env bash
# The README's test command on Debian 13, in a root of its own beside this Debian 12 machine
# (scripts/debian13-root.sh): the packages installed with the network, then the build and every
# test with loopback only. The root is kept between runs (DRAMWELL_DEBIAN13_ROOT, by default
# /var/cache/dramwell/debian13); the clone in it, and ../shared beside it, are made anew.
#   bash scripts/test-on-debian13.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=${DRAMWELL_DEBIAN13_ROOT:-/var/cache/dramwell/debian13}
bash scripts/debian13-root.sh make "$ROOT"
rm -rf "$ROOT/srv/dramwell" "$ROOT/srv/shared"
git clone -q . "$ROOT/srv/dramwell"
if [ -d ../shared ]; then cp -r ../shared "$ROOT/srv/shared"; fi
NET=1 bash scripts/debian13-root.sh run "$ROOT" \
  'cd /srv/dramwell && bash scripts/install-deps.sh --tests'
bash scripts/debian13-root.sh run "$ROOT" 'cd /srv/dramwell &&
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAMWELL_TESTS=ON -DDRAMWELL_BENCH=ON &&
  cmake --build build && ctest --test-dir build --output-on-failure -j2'
