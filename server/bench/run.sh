#!/bin/sh
# Load run on loopback, bounded: 5 seconds per endpoint, server on cores 0-1,
# wrk on cores 2-3. Needs wrk (Debian package) and a built huntserver.
set -e
BIN=${1:-build/server/huntserver}
DIR=$(mktemp -d)
PORT=18090
HERE=$(dirname "$0")
DB="$DIR/bench.db"
PID=
trap '[ -n "$PID" ] && kill $PID; rm -rf "$DIR"' EXIT
. "$HERE/serve.sh"
# Teams are registered in the registration window, their captains get passwords,
# and the reports are made in the event window, each with its captain's session.
start 0,1 "2022-12-15 10:00:00"
python3 "$HERE/make_teams.py" register $PORT 5000
stop
python3 "$HERE/make_teams.py" passwords "$DIR/bench.db"
start 0,1 "2022-12-18 12:30:00"
python3 "$HERE/make_teams.py" sessions $PORT 5000 "$DIR/cookies.txt"
export BENCH_COOKIES="$DIR/cookies.txt"
API=http://127.0.0.1:$PORT/zindra2_0_Vivaza/public/api
for run in "getTeamcurrentlevelUnity level.lua" "insertLevelData report.lua" "loginUnity login.lua"; do
  set -- $run
  echo "== $1"
  taskset -c 2,3 wrk -t2 -c32 -d5s --latency -s "$HERE/$2" "$API/$1" | grep -E "Requests/sec|50%|99%|Non-2xx|errors"
done
