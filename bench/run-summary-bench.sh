#!/usr/bin/env bash
# A start with the summary of the logs against one without, on the 10 GB / 20,000-file corpus
# and two cores (taskset -c 0,1): a single "dramwell --status" with the summary and the page
# cache warm, after 1 MB was appended to 10 files, and with a cold page cache; the tray's first
# correct readout after a start with a cold page cache. Each beside the same run without a
# summary (removed before each run: how every start read before there was one; it then also
# writes one, some 11 MB) and the read() floor in the same run, of two threads and of the
# eight the program reads with (it counts the machine's cores, not the two it may use).
# Needs root (the page cache is dropped through /proc/sys/vm/drop_caches).
#   bash bench/run-summary-bench.sh [BUILD_DIR] [CALLS]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
CALLS=${2:-15}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CORPORA=${DRAMWELL_CORPORA:-/tmp/dramwell-corpora}
cmake --build "$BUILD" --target gen_corpus dramwell reader_bench reload_bench >/dev/null
dir=$CORPORA/10G/home/.claude/projects
[ -d "$dir" ] || "$BUILD/bench/gen_corpus" "$dir" 10240 350 42 20000
WORK=$(mktemp -d /tmp/dramwell-summary-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# The corpus is years old: a line of now, in Claude Code's other folder, makes a block whose
# figure tells a reading of everything from the empty folder's.
home=$WORK/home
mkdir -p "$home/.claude" "$home/.config/claude/projects/now" "$home/.config/dramwell"
ln -s "$dir" "$home/.claude/projects"
echo '{"timestamp":"'"$(date -u -d '-10 min' +%Y-%m-%dT%H:%M:%S.000Z)"'","message":{"model":"claude-opus-4","usage":{"input_tokens":1234567,"output_tokens":0}}}' \
  >"$home/.config/claude/projects/now/s.jsonl"
echo '{"planID":"pro","budget":15000000,"apiBaseURL":"http://127.0.0.1:9"}' \
  >"$home/.config/dramwell/settings.json"
echo "== corpus: $(find "$dir" -name '*.jsonl' | wc -l) files, $(du -sh "$dir" | cut -f1)"

python3 - "$BUILD" "$home" "$dir" "$CALLS" "$ROOT" <<'PY'
import json, os, re, statistics, subprocess, sys, time
build, home, corpus, calls, root = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
binary = os.path.join(build, "dramwell")
summary = os.path.join(home, ".cache/dramwell/logs.summary")
env = {"HOME": home, "TZ": "UTC", "PATH": "/usr/bin:/bin"}
two = ["taskset", "-c", "0,1"]

def drop():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")

def forget():
    if os.path.exists(summary):
        os.remove(summary)

def status():
    t = time.perf_counter()
    out = subprocess.run(two + [binary, "--status"], env=env, capture_output=True, text=True)
    return (time.perf_counter() - t) * 1000, out.stdout.strip()

def warm_pages():
    subprocess.run(["find", "-L", corpus, "-name", "*.jsonl", "-exec", "cat", "{}", "+"],
                   stdout=subprocess.DEVNULL, check=True)

def floor(cold, threads):
    if cold:
        drop()
    out = subprocess.run(two + [os.path.join(build, "bench/reader_bench"),
                                f"--benchmark_filter=ReadFloor/{threads}/", "--benchmark_format=json",
                                "--benchmark_min_time=0.000001"],
                         env=dict(os.environ, DRAMWELL_CORPUS=corpus), capture_output=True,
                         text=True, check=True).stdout
    return json.loads(out)["benchmarks"][0]["real_time"]

def list_floor():
    out = subprocess.run(two + [os.path.join(build, "bench/reload_bench"),
                                "--benchmark_filter=ListAndStatFloor", "--benchmark_format=json"],
                         env=dict(os.environ, DRAMWELL_CORPUS=corpus), capture_output=True,
                         text=True, check=True).stdout
    return json.loads(out)["benchmarks"][0]["real_time"]

def runs(n, before):
    times, line = [], ""
    for _ in range(n):
        before()
        ms, line = status()
        times.append(ms)
    return times, line

def say(label, times, line, floors=None):
    med = statistics.median(times)
    extra = (f"; read() floor {floors[0]:.0f} ms on 2 threads, {floors[1]:.0f} ms on 8"
             if floors else "")
    print(f"{label:44s} median {med:7.1f} ms (min {min(times):.1f}, max {max(times):.1f}, "
          f"{len(times)} runs){extra}  prints {line!r}")

# Warm page cache.
warm_pages()
forget(); status()  # a summary of the logs as they are
print(f"list-and-stat floor, one thread: {list_floor():.1f} ms; read() floor, warm: "
      f"{floor(False, 2):.0f} ms on 2 threads, {floor(False, 8):.0f} ms on 8")
t, line = runs(calls, lambda: None)
say("warm, with the summary", t, line)
t, line = runs(max(5, calls // 3), forget)
say("warm, without a summary", t, line)

# 1 MB appended to 10 files: 100 lines of about 1 KB each, dated long ago so that the figures
# stay; each run reads them (too little to write the summary again), then the files are cut
# back to what they were.
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(corpus) for f in fs if f.endswith(".jsonl"))
chosen = files[:: len(files) // 10][:10]
sizes = {f: os.path.getsize(f) for f in chosen}
pad = "x" * 880
lines = "".join('{"timestamp":"2025-01-01T00:00:%02d.000Z","message":{"model":"claude-opus-4",'
                '"usage":{"input_tokens":%d,"output_tokens":1}},"pad":"%s"}\n' % (i % 60, 1 + i, pad)
                for i in range(100))
forget(); status()
try:
    for f in chosen:
        with open(f, "a") as out:
            out.write(lines)
    print(f"appended {sum(os.path.getsize(f) - sizes[f] for f in chosen)} bytes to {len(chosen)} files")
    t, line = runs(calls, lambda: None)
    say("warm, with the summary, 1 MB appended", t, line)
    t, line = runs(max(5, calls // 3), forget)
    say("warm, without a summary, 1 MB appended", t, line)
finally:
    for f, n in sizes.items():
        os.truncate(f, n)
forget(); status()

# Cold page cache.
cold = 3
t, line = runs(cold, drop)
say("cold, with the summary", t, line)
t, line = runs(cold, lambda: (forget(), drop()))
say("cold, without a summary", t, line, (floor(True, 2), floor(True, 8)))
forget(); warm_pages(); status()

# The tray: from its start to the first state whose block holds the line of now.
def tray(prepare):
    prepare()
    script = r'''
      start=$(date +%s%N)
      taskset -c 0,1 env HOME="$H" TZ=UTC XDG_CONFIG_HOME="$H/.config" "$B" 2>"$H/tray.err" &
      pid=$!
      while :; do
        s=$(gdbus call --session --dest org.dramwell.Dramwell --object-path /org/dramwell/Dramwell/Gauge \
              --method org.dramwell.Dramwell.Gauge.State 2>/dev/null || true)
        case "$s" in *'"used":1234567'*) break ;; esac
        [ $(( ($(date +%s%N) - start) / 1000000 )) -gt 120000 ] && { echo never; break; }
        sleep 0.02
      done
      ms=$(( ($(date +%s%N) - start) / 1000000 ))
      sleep 5 # settled: what it keeps all day
      echo "$ms $(awk '/VmRSS/ {print $2}' /proc/$pid/status)"
      kill $pid; wait $pid 2>/dev/null || true
    '''
    out = subprocess.run([os.path.join(root, "tests/e2e/session.sh"), "bash", "-c", script],
                         env=dict(os.environ, H=home, B=binary, DRAMWELL_SESSION_TRAY="1"),
                         capture_output=True, text=True)
    last = out.stdout.strip().splitlines()[-1].split() if out.stdout.strip() else ["never"]
    if last[0] == "never":
        return float("nan"), 0
    return float(last[0]), int(last[1]) / 1024

for label, prepare in [("tray, cold, with the summary", drop),
                       ("tray, cold, without a summary", lambda: (forget(), drop())),
                       ("tray, warm, with the summary", lambda: None)]:
    got = [tray(prepare) for _ in range(3)]
    say(label + " (first correct readout)", [g[0] for g in got],
        f"resident then {max(g[1] for g in got):.1f} MiB")
    if "without" in label:
        forget(); warm_pages(); status()
PY
