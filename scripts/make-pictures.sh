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
# Three weeks of made-up logs for the report's table and chart: a working day's responses,
# more on weekdays, each written twice as Claude Code streams it.
python3 - "$HOME_DIR/.claude/projects/-home-you-work-app" <<'PY'
import json, os, random, sys
random.seed(7)
os.makedirs(sys.argv[1], exist_ok=True)
with open(os.path.join(sys.argv[1], "session.jsonl"), "w") as f:
    for day in range(1, 22):
        weekday = (day - 1) % 7 not in (0, 6)  # 2026-02-01 was a Sunday
        for n in range(random.randint(40, 90) if weekday else random.randint(0, 15)):
            model = "claude-opus-4-5-20251101" if n % 4 else "claude-haiku-4-5-20251001"
            ts = f"2026-02-{day:02d}T{9 + n // 12:02d}:{(n * 7) % 60:02d}:00.000Z"
            usage = {"input_tokens": random.randint(5, 900), "output_tokens": random.randint(200, 4000),
                     "cache_creation_input_tokens": random.randint(0, 20000),
                     "cache_read_input_tokens": random.randint(20000, 400000)}
            for copy in (dict(usage, output_tokens=12), usage):
                f.write(json.dumps({"sessionId": "7d3c2a10-demo", "requestId": f"req_{day}_{n}",
                                    "message": {"id": f"msg_{day}_{n}", "model": model, "usage": copy},
                                    "type": "assistant", "timestamp": ts}) + "\n")
PY
run --report daily --tz UTC --chart "$OUT/report-chart.png" --theme pager >"$OUT/report-daily.txt"
echo "make-pictures.sh: wrote $(ls "$OUT" | tr '\n' ' ')"
