#!/usr/bin/env bash
# "dramwell --status" without the tray application, as a status line runs it at every prompt:
# the wall time of each call and the requests the usage endpoint got, against a loopback
# endpoint that answers, fails, never answers or answers a byte a second, and with no
# credentials file and a Secret Service that never answers.
#   bash bench/run-status-bench.sh [BUILD_DIR] [CALLS]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
CALLS=${2:-10}
cmake --build "$BUILD" --target dramwell >/dev/null
WORK=$(mktemp -d /tmp/dramwell-status-bench-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT

# The endpoint: MODE answer|fail|hang|trickle; counts requests in $WORK/MODE.count.
cat >"$WORK/server.py" <<'PY'
import socket, sys, threading, time
mode, portfile, countfile = sys.argv[1], sys.argv[2], sys.argv[3]
# The service's answer of today: the older members and the "limits" list together.
def at(s):
    return time.strftime("%Y-%m-%dT%H:%M:%S.000000+00:00", time.gmtime(time.time() + s))
body = ('{"five_hour":{"utilization":25,"resets_at":"%s"},'
        '"seven_day":{"utilization":16,"resets_at":"%s"},"seven_day_opus":null,'
        '"seven_day_sonnet":null,"extra_usage":{"is_enabled":false,"monthly_limit":null,'
        '"used_credits":null,"utilization":null},"limits":['
        '{"kind":"session","group":"session","percent":25,"severity":"normal",'
        '"resets_at":"%s","scope":null,"is_active":false},'
        '{"kind":"weekly_all","group":"weekly","percent":16,"severity":"normal",'
        '"resets_at":"%s","scope":null,"is_active":false},'
        '{"kind":"weekly_scoped","group":"weekly","percent":40,"severity":"normal",'
        '"resets_at":"%s","scope":{"model":{"id":null,"display_name":"Fable"},"surface":null},'
        '"is_active":false}]}' % (at(3600), at(345600), at(3600), at(345600), at(259200))).encode()
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(64)
open(portfile, "w").write(str(s.getsockname()[1]))
count = 0
def serve(c):
    try:
        c.recv(65536)
        if mode == "hang":
            time.sleep(3600)
        status = b"500 X" if mode == "fail" else b"200 OK"
        data = b"oops" if mode == "fail" else body
        c.sendall(b"HTTP/1.1 " + status + b"\r\nContent-Length: " + str(len(data)).encode() +
                  b"\r\nConnection: close\r\n\r\n")
        for i in range(len(data)):
            c.sendall(data[i:i + 1] if mode == "trickle" else data[i:])
            if mode != "trickle": break
            time.sleep(1)
    except OSError:
        pass
    c.close()
while True:
    c, _ = s.accept()
    count += 1
    open(countfile, "w").write(str(count))
    threading.Thread(target=serve, args=(c,), daemon=True).start()
PY

run_case() { # LABEL MODE CREDENTIALS(yes|no)
  local label=$1 mode=$2 creds=$3 home="$WORK/home-$1"
  mkdir -p "$home/.claude/projects/p" "$home/.config/dramwell" "$home/bin"
  local ts
  ts=$(date -u -d '-10 min' +%Y-%m-%dT%H:%M:%S.000Z)
  echo '{"timestamp":"'"$ts"'","message":{"model":"claude-opus-4","usage":{"input_tokens":3000000,"output_tokens":0}}}' \
    >"$home/.claude/projects/p/s.jsonl"
  # A Secret Service that never answers.
  printf '#!/bin/sh\nexec sleep 3600\n' >"$home/bin/secret-tool"
  chmod +x "$home/bin/secret-tool"
  [ "$creds" = yes ] && echo '{"claudeAiOauth":{"accessToken":"t"}}' >"$home/.claude/.credentials.json"
  python3 "$WORK/server.py" "$mode" "$WORK/$label.port" "$WORK/$label.count" &
  for _ in $(seq 50); do [ -s "$WORK/$label.port" ] && break; sleep 0.1; done
  echo '{"planID":"pro","budget":15000000,"apiBaseURL":"http://127.0.0.1:'"$(cat "$WORK/$label.port")"'"}' \
    >"$home/.config/dramwell/settings.json"
  local times=() out=""
  for _ in $(seq "$CALLS"); do
    local t0 t1
    t0=$(date +%s%N)
    out=$(env -i HOME="$home" PATH="$home/bin:/usr/bin:/bin" "$BUILD/dramwell" --status)
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000000)))
  done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  printf '%-34s %4s calls  first %5s ms  median %4s ms  max %5s ms  requests %s  prints %s\n' \
    "$label" "$CALLS" "${times[0]}" "$(sed -n "$(((CALLS + 1) / 2))p" <<<"$sorted")" \
    "$(tail -1 <<<"$sorted")" "$(cat "$WORK/$label.count" 2>/dev/null || echo 0)" "$out"
}

run_case answering answer yes
run_case failing-500 fail yes
run_case never-answering hang yes
run_case one-byte-a-second trickle yes
run_case no-credentials-hung-keyring answer no
