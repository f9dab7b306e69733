#!/bin/sh
# Load run on loopback, bounded: 5 seconds per endpoint, server on cores 0-1,
# wrk on cores 2-3. Needs wrk (Debian package) and a built huntserver.
set -e
BIN=${1:-build/server/huntserver}
DIR=$(mktemp -d)
PORT=18090
HERE=$(dirname "$0")
taskset -c 0,1 "$BIN" --demo --port $PORT --db "$DIR/bench.db" --rate-limit 0 >/dev/null 2>&1 &
PID=$!
trap 'kill $PID; rm -rf "$DIR"' EXIT
for i in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $PORT))" 2>/dev/null && break
  sleep 0.1
done
API=http://127.0.0.1:$PORT/zindra2_0_Vivaza/public/api
python3 "$HERE/make_teams.py" $PORT 5000
for run in "getTeamcurrentlevelUnity level.lua" "insertLevelData report.lua" "loginUnity login.lua"; do
  set -- $run
  echo "== $1"
  taskset -c 2,3 wrk -t2 -c32 -d5s --latency -s "$HERE/$2" "$API/$1" | grep -E "Requests/sec|50%|99%|Non-2xx|errors"
done
