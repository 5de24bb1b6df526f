#!/usr/bin/env bash
# Generates the 100 MB and 1 GB corpora (once), then measures UsageReader::load and
# `dramwell --dump` against the read() floor, page cache warm.
#   bash bench/run-reader-bench.sh [BUILD_DIR]
set -euo pipefail
BUILD=${1:-build}
CORPORA=${DRAMWELL_CORPORA:-/tmp/dramwell-corpora}
cmake --build "$BUILD" --target gen_corpus reader_bench dramwell >/dev/null

for shape in "100M 100 20" "1G 1024 350"; do
  set -- $shape
  name=$1 total=$2 huge=$3
  dir=$CORPORA/$name/home/.claude/projects
  if [ ! -d "$dir" ]; then
    "$BUILD/bench/gen_corpus" "$dir" "$total" "$huge"
  fi
  echo "== corpus $name: $(find "$dir" -name '*.jsonl' | wc -l) files, $(du -sh "$dir" | cut -f1)"
  cat $(find "$dir" -name '*.jsonl') > /dev/null # warm the page cache
  DRAMWELL_CORPUS=$dir "$BUILD/bench/reader_bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median|Benchmark'
  # The real binary: wall time and peak memory over five runs.
  python3 - "$BUILD/dramwell" "$CORPORA/$name/home" <<'PY'
import os, resource, subprocess, sys, time
binary, home = sys.argv[1], sys.argv[2]
walls = []
subprocess.run([binary, "--dump"], env={"HOME": home}, stdout=subprocess.DEVNULL, check=True)
for _ in range(5):
    t = time.perf_counter()
    subprocess.run([binary, "--dump"], env={"HOME": home}, stdout=subprocess.DEVNULL, check=True)
    walls.append(time.perf_counter() - t)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
walls.sort()
print(f"dramwell --dump: median {walls[2]*1000:.0f} ms, min {walls[0]*1000:.0f} ms, peak RSS {peak:.1f} MiB")
PY
done
