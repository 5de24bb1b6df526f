#!/usr/bin/env bash
# The running tray application over the generated 1 GB corpus, in a private headless session
# with a tray host: resident memory and CPU over 60 s with the popup and mini player hidden,
# then with the mini player on screen, then hidden while a writer appends a usage line every
# second (as Claude Code does while it works); then the click-to-first-paint time of the
# popup and the time from an appended line to the model's update.
#   bash bench/run-app-bench.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
SECONDS_MEASURED=${2:-60}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CORPORA=${DRAMWELL_CORPORA:-/tmp/dramwell-corpora}
cmake --build "$BUILD" --target gen_corpus dramwell popup_bench update_bench >/dev/null
CORPUS_HOME=$CORPORA/1G/home
[ -d "$CORPUS_HOME/.claude/projects" ] || "$BUILD/bench/gen_corpus" "$CORPUS_HOME/.claude/projects" 1024 350

measure() { # LABEL SETTINGS_JSON [WRITER]
  local label=$1 settings=$2 writer=${3:-} home
  home=$(mktemp -d /tmp/dramwell-app-bench-XXXXXX)
  ln -s "$CORPUS_HOME/.claude" "$home/.claude"
  mkdir -p "$home/.config/dramwell"
  echo "$settings" >"$home/.config/dramwell/settings.json"
  DRAMWELL_SESSION_TRAY=1 "$ROOT/tests/e2e/session.sh" bash -c '
    HOME='"$home"' XDG_CONFIG_HOME='"$home"'/.config XDG_DATA_HOME='"$home"'/.local/share \
      '"$BUILD"'/dramwell 2>/dev/null &
    pid=$!
    sleep 20 # start-up and the first full read
    ticks() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
    hz=$(getconf CLK_TCK)
    if [ -n "'"$writer"'" ]; then
      log='"$CORPUS_HOME"'/.claude/projects/zz-app-bench-writer/live.jsonl
      mkdir -p "$(dirname "$log")"
      ( n=0; while sleep 1; do n=$((n+1))
          printf "{\"type\":\"assistant\",\"timestamp\":\"%s\",\"requestId\":\"req_w%d\",\"message\":{\"id\":\"msg_w%d\",\"model\":\"claude-sonnet-4-5\",\"usage\":{\"input_tokens\":7,\"output_tokens\":3}}}\n" \
            "$(date -u +%Y-%m-%dT%H:%M:%S.000Z)" $n $n >>"$log"
        done ) &
      wpid=$!
      sleep 3
    fi
    t0=$(ticks); s0=$(date +%s.%N)
    sleep '"$SECONDS_MEASURED"'
    t1=$(ticks); s1=$(date +%s.%N)
    if [ -n "'"$writer"'" ]; then kill $wpid; rm -rf "$(dirname "$log")"; fi
    rss=$(awk "/VmRSS/ {print \$2}" /proc/$pid/status)
    awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v rss="$rss" -v l='"'$label'"' \
      "BEGIN { printf \"%-28s CPU %.3f %% of one core over %.0f s, resident %.1f MiB\\n\", l, (b-a)/hz/(s1-s0)*100, s1-s0, rss/1024 }"
    kill $pid; wait $pid 2>/dev/null || true
  '
  rm -rf "$home"
}

measure "hidden (tray only)" '{"planID":"pro","apiBaseURL":"http://127.0.0.1:9"}'
measure "mini player visible" '{"planID":"pro","apiBaseURL":"http://127.0.0.1:9","miniOpen":true}'
measure "hidden, a line every second" '{"planID":"pro","apiBaseURL":"http://127.0.0.1:9"}' writer
"$ROOT/tests/e2e/session.sh" "$BUILD/bench/popup_bench" 2>/dev/null | grep -E 'BM_|Benchmark'
DRAMWELL_CORPUS=$CORPUS_HOME/.claude/projects "$BUILD/bench/update_bench" 2>/dev/null | grep -E 'BM_|Benchmark'
