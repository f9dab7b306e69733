#!/usr/bin/env bash
# Headless client: process start to the first frame run, and peak memory.
#   bench/startup.sh [build/huntclient] [runs]
set -euo pipefail
BIN="${1:-build/huntclient}"
RUNS="${2:-20}"
DIR="$(mktemp -d)"
trap 'rm -rf "$DIR"' EXIT
echo '{"service":"http://127.0.0.1:9","timeService":"http://127.0.0.1:9"}' > "$DIR/settings.json"
best=999999; total=0
for _ in $(seq "$RUNS"); do
  start=$(date +%s%N)
  echo '{"op":"step"}' | "$BIN" --headless --automation --settings "$DIR/settings.json" --data-dir "$DIR/data" >/dev/null 2>&1
  end=$(date +%s%N)
  us=$(( (end - start) / 1000 ))
  total=$((total + us)); [ "$us" -lt "$best" ] && best=$us
done
echo "start to first frame and exit: best ${best} us, mean $((total / RUNS)) us over ${RUNS} runs"
echo '{"op":"step"}' | /usr/bin/time -f "peak memory: %M KiB" "$BIN" --headless --automation \
  --settings "$DIR/settings.json" --data-dir "$DIR/data" 2>&1 >/dev/null | grep peak
