#!/usr/bin/env bash
# Claude Code's status line: "dramwell --status" with Claude Code's input on standard input, as
# Claude Code runs it at every redraw, 100 calls in a row on two cores (taskset -c 0,1), with
# the 10 GB / 20,000-file corpus as the logs and no tray application: the wall time of each
# call and the requests the loopback endpoint got. Beside it, in the same run, a one-shot
# "--status" without the input (which reads the logs) and the read() floor of the logs on two
# threads.
#   bash bench/run-claude-code-bench.sh [BUILD_DIR] [CALLS]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
CALLS=${2:-100}
CORPORA=${DRAMWELL_CORPORA:-/tmp/dramwell-corpora}
cmake --build "$BUILD" --target gen_corpus dramwell reader_bench >/dev/null
home=$CORPORA/10G/home
dir=$home/.claude/projects
[ -d "$dir" ] || "$BUILD/bench/gen_corpus" "$dir" 10240 350 42 20000
echo "== corpus: $(find "$dir" -name '*.jsonl' | wc -l) files, $(du -sh "$dir" | cut -f1)"
find "$dir" -name '*.jsonl' -exec cat {} + >/dev/null # warm the page cache
WORK=$(mktemp -d /tmp/dramwell-cc-bench-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home/.config/dramwell" "$WORK/home/.claude"
ln -s "$dir" "$WORK/home/.claude/projects"
echo '{"claudeAiOauth":{"accessToken":"t"}}' >"$WORK/home/.claude/.credentials.json"

# The endpoint, answering as the service does today; counts requests.
cat >"$WORK/server.py" <<'PY'
import http.server, sys, time
def at(s): return time.strftime("%Y-%m-%dT%H:%M:%S.000000+00:00", time.gmtime(time.time() + s))
body = ('{"five_hour":{"utilization":25,"resets_at":"%s"},"seven_day":{"utilization":16,'
        '"resets_at":"%s"},"limits":[{"kind":"session","percent":25,"resets_at":"%s"},'
        '{"kind":"weekly_all","percent":16,"resets_at":"%s"},{"kind":"weekly_scoped","percent":40,'
        '"resets_at":"%s","scope":{"model":{"display_name":"Fable"}}}]}'
        % (at(3600), at(345600), at(3600), at(345600), at(259200))).encode()
count = 0
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        global count
        count += 1
        open(sys.argv[2], "w").write(str(count))
        self.send_response(200); self.send_header("Content-Length", str(len(body)))
        self.end_headers(); self.wfile.write(body)
    def log_message(self, *a): pass
s = http.server.HTTPServer(("127.0.0.1", 0), H)
open(sys.argv[1], "w").write(str(s.server_port))
s.serve_forever()
PY
python3 "$WORK/server.py" "$WORK/port" "$WORK/count" &
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
echo "{\"apiBaseURL\":\"http://127.0.0.1:$(cat "$WORK/port")\"}" >"$WORK/home/.config/dramwell/settings.json"

python3 - "$BUILD/dramwell" "$WORK/home" "$CALLS" "$WORK/count" "$BUILD/bench/reader_bench" "$dir" <<'PY'
import json, os, statistics, subprocess, sys, time
binary, home, calls, countfile, bench, corpus = sys.argv[1:7]
env = {"HOME": home, "TZ": "UTC", "NO_COLOR": "1",
       "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}
def requests():
    return int(open(countfile).read()) if os.path.exists(countfile) else 0
def one(data):
    t = time.perf_counter()
    p = subprocess.run(["taskset", "-c", "0,1", binary, "--status"], input=data, env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t, p.stdout.decode().strip()
def claude_code_input():
    now = int(time.time())
    return json.dumps({"session_id": "b", "model": {"id": "claude-opus-4-6", "display_name": "Opus 4.6"},
        "context_window": {"used_percentage": 42.5},
        "rate_limits": {"five_hour": {"used_percentage": 23.5, "resets_at": now + 7000},
                        "seven_day": {"used_percentage": 11.2, "resets_at": now + 300000}}}).encode()
times, lines = [], set()
for i in range(int(calls)):
    t, line = one(claude_code_input())
    times.append(t * 1000); lines.add(line)
times_sorted = sorted(times)
print(f"--status with Claude Code's input, {calls} calls on 2 cores: median "
      f"{statistics.median(times):.1f} ms, 90th {times_sorted[int(len(times) * 0.9) - 1]:.1f} ms, "
      f"max {max(times):.1f} ms (the first {times[0]:.1f} ms), requests {requests()}")
print("  printed:", " | ".join(sorted(lines))[:200])
# The same without Claude Code's input: the logs are read (no tray, no summary yet).
plain = [one(b"")[0] * 1000 for _ in range(5)]
print(f"--status without the input (reads the logs), 5 calls: median {statistics.median(plain):.0f} ms")
out = subprocess.run(["taskset", "-c", "0,1", bench, "--benchmark_filter=ReadFloor/2/",
                      "--benchmark_format=json"], env=dict(os.environ, DRAMWELL_CORPUS=corpus),
                     capture_output=True, text=True, check=True).stdout
floor = json.loads(out)["benchmarks"][0]["real_time"]
print(f"read() floor of the logs, two threads: {floor:.0f} ms")
PY
