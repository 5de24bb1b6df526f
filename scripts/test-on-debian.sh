#!/usr/bin/env bash
# One of the README's two commands from a clean clone, in a Debian root of its own beside this
# machine (scripts/debian-root.sh): what it installs with the network, then the build and the run
# with loopback only. The root is kept between runs (in DRAMWELL_ROOTS, by default
# /var/cache/dramwell, a folder per release); the clone in it, and ../shared beside it, are new.
#   bash scripts/test-on-debian.sh [trixie|bookworm] [tests|program]
# "tests" (the default) builds and runs every test; "program" builds the program and runs it
# for 20 s without a display of its own (Qt's offscreen platform), to show that it starts.
set -euo pipefail
cd "$(dirname "$0")/.."
suite=${1:-trixie} what=${2:-tests}
R=${DRAMWELL_ROOTS:-/var/cache/dramwell}/$suite
start=$(date +%s)
say() { echo "test-on-debian: $suite: $* after $(($(date +%s) - start)) s"; }
bash scripts/debian-root.sh make "$R" "$suite"
say "root ready"
rm -rf "$R/srv/dramwell" "$R/srv/shared"
git clone -q . "$R/srv/dramwell"
if [ -d ../shared ]; then cp -r ../shared "$R/srv/shared"; fi
case "$what" in
tests)
  NET=1 bash scripts/debian-root.sh run "$R" 'cd /srv/dramwell && bash scripts/install-deps.sh --tests'
  say "dependencies installed"
  bash scripts/debian-root.sh run "$R" 'cd /srv/dramwell &&
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAMWELL_TESTS=ON -DDRAMWELL_BENCH=ON &&
    cmake --build build && ctest --test-dir build --output-on-failure -j2'
  say "every test passed"
  ;;
program)
  NET=1 bash scripts/debian-root.sh run "$R" 'cd /srv/dramwell && bash scripts/install-deps.sh'
  say "dependencies installed"
  # Still running when the time is up (status 124): it started and stayed up.
  bash scripts/debian-root.sh run "$R" 'cd /srv/dramwell &&
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAMWELL_TESTS=OFF -DDRAMWELL_BENCH=OFF &&
    cmake --build build && { QT_QPA_PLATFORM=offscreen timeout 20 ./build/dramwell; test $? = 124; }'
  say "the program built and ran"
  ;;
*)
  echo "test-on-debian: tests or program, not '$what'" >&2
  exit 2
  ;;
esac
