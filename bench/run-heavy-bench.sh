#!/usr/bin/env bash
# Heavy users' logs: for the generated 1 GB corpus (2,000 files), the 10 GB corpus (20,000
# files) and a 10 GB corpus shaped like a measured holdout (20,000 files of 2 KB to 30 MB,
# 60 % of lines carrying usage), `dramwell --dump` and `dramwell --report daily` wall time and
# peak memory against the single-threaded read() floor of the same files, the running program's resident memory once
# it has read everything and its CPU over 60 s with nothing changing (its projects folder a
# symbolic link to the corpus, as logs kept on another disk are), and the cache's reload after
# one appended line while the folder is watched.
#   bash bench/run-heavy-bench.sh [BUILD_DIR] [SECONDS]
# DRAMWELL_HEAVY_SHAPES picks corpora by name (default: "1G 10G 10G-dense"). Each corpus is then
# measured again with DRAMWELL_DEAD_PROJECTS (default 1000) project folders added whose paths
# are gone (deleted worktrees, named with many dashes), for --report daily and session, and the
# folders taken away after.
set -euo pipefail
BUILD=$(realpath "${1:-build}")
SECONDS_MEASURED=${2:-60}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CORPORA=${DRAMWELL_CORPORA:-/tmp/dramwell-corpora}
cmake --build "$BUILD" --target gen_corpus dramwell reload_bench reader_bench >/dev/null

# --dump against the floor, in pairs: each run of the floor (one thread read()ing every file
# after listing them) is followed at once by a dump, so that a machine whose speed drifts from
# one minute to the next slows both alike, and each dump by the reports named. The median of
# seven rounds' ratios, with the medians of each side and the largest peak memory.
#   compare_reports HOME CORPUS REPORT...
compare_reports() {
  python3 - "$BUILD/dramwell" "$1" "$BUILD/bench/reader_bench" "$2" "${@:3}" <<'PY'
import json, os, statistics, subprocess, sys, time
binary, home, bench, corpus = sys.argv[1:5]
kinds = sys.argv[5:]
def floor():
    out = subprocess.run([bench, "--benchmark_filter=ReadFloor/1/", "--benchmark_format=json"],
                         env=dict(os.environ, DRAMWELL_CORPUS=corpus), capture_output=True,
                         text=True, check=True).stdout
    return json.loads(out)["benchmarks"][0]["real_time"] / 1000
def timed(*args):
    t = time.perf_counter()
    p = subprocess.Popen([binary, *args], env={"HOME": home, "TZ": "UTC"},
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    return time.perf_counter() - t, usage.ru_maxrss / 1024
floors, walls, ratios, peaks = [], [], [], []
reports = {k: ([], [], []) for k in kinds}
for _ in range(7):
    f = floor()
    w, peak = timed("--dump")
    floors.append(f); walls.append(w); ratios.append(w / f); peaks.append(peak)
    for k in kinds:
        r, rpeak = timed("--report", k)
        reports[k][0].append(r); reports[k][1].append(r / w); reports[k][2].append(rpeak)
print(f"read() floor, one thread: median {statistics.median(floors):.3f} s "
      f"(min {min(floors):.3f}, max {max(floors):.3f})")
print(f"--dump: median {statistics.median(walls):.2f} s (min {min(walls):.2f}, max {max(walls):.2f}); "
      f"against the floor run just before it: median {statistics.median(ratios):.2f} x "
      f"(pairs {', '.join(f'{r:.2f}' for r in sorted(ratios))}); peak memory {max(peaks):.1f} MiB")
for k in kinds:
    t, rr, pk = reports[k]
    print(f"--report {k}: median {statistics.median(t):.2f} s (min {min(t):.2f}, "
          f"max {max(t):.2f}); against the dump run just before it: median "
          f"{statistics.median(rr):.2f} x (pairs {', '.join(f'{r:.2f}' for r in sorted(rr))}); "
          f"peak memory {max(pk):.1f} MiB")
PY
}

# Project folders whose paths are gone: each a deleted worktree's name, with one response.
#   add_dead_projects CORPUS N / remove_dead_projects CORPUS
add_dead_projects() {
  for i in $(seq 1 "$2"); do
    d="$1/-home-u-src-monorepo--worktrees-feature-login-page-fix-$i-a-b-c"
    mkdir -p "$d"
    printf '{"type":"assistant","sessionId":"dead-%d","message":{"id":"dm%d","model":"claude-opus-4-6","usage":{"input_tokens":5,"output_tokens":7}},"requestId":"dr%d","timestamp":"2026-01-05T10:00:00Z"}\n' \
      "$i" "$i" "$i" >"$d/s.jsonl"
  done
}
remove_dead_projects() {
  rm -rf "$1"/-home-u-src-monorepo--worktrees-feature-login-page-fix-*-a-b-c
}

declare -A SHAPE=(
  [1G]="1024 350"
  [10G]="10240 350 42 20000"
  [10G-dense]="10240 0 42 20482 dense"
)
for name in ${DRAMWELL_HEAVY_SHAPES:-1G 10G 10G-dense}; do
  shape="$name ${SHAPE[$name]}"
  set -- $shape
  name=$1
  shift
  home=$CORPORA/$name/home
  dir=$home/.claude/projects
  [ -d "$dir" ] || "$BUILD/bench/gen_corpus" "$dir" "$@"
  echo "== corpus $name: $(find "$dir" -name '*.jsonl' | wc -l) files, $(du -sh "$dir" | cut -f1)"
  find "$dir" -name '*.jsonl' -exec cat {} + >/dev/null # warm the page cache
  compare_reports "$home" "$dir" daily

  # The running program: resident memory once its first read is done, then CPU at rest.
  apphome=$(mktemp -d /tmp/dramwell-heavy-bench-XXXXXX)
  mkdir -p "$apphome/.claude"
  ln -s "$dir" "$apphome/.claude/projects"
  mkdir -p "$apphome/.config/dramwell"
  echo '{"planID":"pro","apiBaseURL":"http://127.0.0.1:9"}' >"$apphome/.config/dramwell/settings.json"
  DRAMWELL_SESSION_TRAY=1 "$ROOT/tests/e2e/session.sh" bash -c '
    HOME='"$apphome"' XDG_CONFIG_HOME='"$apphome"'/.config XDG_DATA_HOME='"$apphome"'/.local/share \
      '"$BUILD"'/dramwell 2>'"$apphome"'/stderr &
    pid=$!
    ticks() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
    hz=$(getconf CLK_TCK)
    # Settled: under 5 ticks of CPU in 5 s, after at least 10 s.
    start=$(date +%s); prev=$(ticks); quiet=0
    while [ $(( $(date +%s) - start )) -lt 300 ]; do
      sleep 1; now=$(ticks)
      if [ $(( now - prev )) -lt 1 ]; then quiet=$((quiet + 1)); else quiet=0; fi
      prev=$now
      [ $quiet -ge 5 ] && [ $(( $(date +%s) - start )) -ge 10 ] && break
    done
    settled=$(( $(date +%s) - start ))
    rss=$(awk "/VmRSS/ {print \$2}" /proc/$pid/status)
    t0=$(ticks); s0=$(date +%s.%N)
    sleep '"$SECONDS_MEASURED"'
    t1=$(ticks); s1=$(date +%s.%N)
    rss1=$(awk "/VmRSS/ {print \$2}" /proc/$pid/status)
    awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v rss="$rss" -v rss1="$rss1" -v st="$settled" \
      "BEGIN { printf \"running: settled after %d s, resident %.1f MiB; at rest CPU %.3f %% of one core over %.0f s, resident then %.1f MiB\\n\", st, rss/1024, (b-a)/hz/(s1-s0)*100, s1-s0, rss1/1024 }"
    kill $pid; wait $pid 2>/dev/null || true
  '
  if grep -q "not watching" "$apphome/stderr"; then echo "running: $(cat "$apphome/stderr")"; fi
  rm -rf "$apphome"

  DRAMWELL_CORPUS=$dir "$BUILD/bench/reload_bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true \
    --benchmark_filter='ListAndStat|OneLineWatched|QuietWatched' 2>/dev/null | grep -E 'median'

  dead=${DRAMWELL_DEAD_PROJECTS:-1000}
  if [ "$dead" -gt 0 ]; then
    remove_dead_projects "$dir"
    add_dead_projects "$dir" "$dead"
    echo "== corpus $name with $dead project folders whose paths are gone"
    compare_reports "$home" "$dir" daily session
    remove_dead_projects "$dir"
  fi
done
