#!/usr/bin/env bash
# Synthesises the product's three sound effects with sox and encodes them with lame.
# The results are committed; run this again only to change them.
set -euo pipefail
OUT=$(cd "$(dirname "$0")/.." && pwd)/resources/Brimlet_Brimlet.bundle
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$OUT"

# A shield recharging: a rising sweep over a soft hum, 3 s; the last 2 s are what plays.
sox -n -r 44100 -c 2 -b 16 "$TMP/sweep.wav" synth 3 sine 180-1400 tremolo 9 40 fade q 0.05 3 0.4 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$TMP/hum.wav" synth 3 sine 90 fade q 0.3 3 0.8 vol 0.25
sox -m "$TMP/sweep.wav" "$TMP/hum.wav" "$TMP/shield.wav"
# A console waking: a swelling major chord, 2 s.
sox -n -r 44100 -c 2 -b 16 "$TMP/x.wav" synth 2 sine 220 sine 277.2 sine 329.6 sine 440 \
  remix - fade h 0.6 2 0.9 vol 0.35 reverb 40
# Another console: a low drone under a bright shimmer, 2.5 s.
sox -n -r 44100 -c 2 -b 16 "$TMP/drone.wav" synth 2.5 sine 55 fade q 0.8 2.5 1 vol 0.4
sox -n -r 44100 -c 2 -b 16 "$TMP/shimmer.wav" synth 2.5 sine 1760 tremolo 6 60 fade h 1.2 2.5 1 vol 0.12
sox -m "$TMP/drone.wav" "$TMP/shimmer.wav" "$TMP/p.wav" reverb 60

lame --quiet -b 128 "$TMP/shield.wav" "$OUT/shield_recharge.mp3"
lame --quiet -b 128 "$TMP/x.wav" "$OUT/xbox_startup.mp3"
lame --quiet -b 128 "$TMP/p.wav" "$OUT/ps2_startup.mp3"
ls -l "$OUT"
