#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers, a small
# log-scanner buffer so lines cross its edges often) and runs each for SECONDS, all at once
# (DRAMWELL_FUZZ_PARALLEL=2 runs two at a time, each then with a core of its own).
# A finding stops the run with its input kept in build-fuzz/findings/.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
BUILD=${DRAMWELL_FUZZ_BUILD:-build-fuzz}
TARGETS=(scanner line settings tier live summary)
PARALLEL=${DRAMWELL_FUZZ_PARALLEL:-${#TARGETS[@]}}

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRAMWELL_FUZZ=ON -DDRAMWELL_SCANNER_HOLD=256 >/dev/null
cmake --build "$BUILD" >/dev/null

mkdir -p "$BUILD/findings"
run_one() {
  local t=$1 work
  work=$(mktemp -d)
  cp fuzz/corpus/"$t"/* "$work"/
  if "$BUILD/fuzz/${t}_fuzz" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$BUILD/findings/${t}-" "$work" >"$BUILD/$t.log" 2>&1; then
    echo "$t: $(awk '/stat::number_of_executed_units/ {print $2}' "$BUILD/$t.log") executions in ${SECONDS_EACH} s, no finding"
  else
    echo "$t: FINDING (see $BUILD/$t.log)"; tail -30 "$BUILD/$t.log"; rm -rf "$work"; return 1
  fi
  rm -rf "$work"
}

status=0
for ((i = 0; i < ${#TARGETS[@]}; i += PARALLEL)); do
  pids=()
  for t in "${TARGETS[@]:i:PARALLEL}"; do run_one "$t" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
done
exit $status
