#!/bin/sh
# The team-level read of 1 000 teams in turn, alone and beside accepted level reports (about
# 100 a second, the city's pace), on loopback, bounded: the server on cores 0-1, the read with
# wrk -t2 -c256 on cores 2-3 for 5 s, the reports on one more connection on core 3. Run it under
# the bench lock: flock /work/team/bench.lock server/bench/readbeside.sh build/server/huntserver
# Needs wrk (Debian package) and a built huntserver.
set -e
BIN=${1:-build/server/huntserver}
HERE=$(cd "$(dirname "$0")" && pwd)
DIR=$(mktemp -d)
PORT=${PORT:-18330}
TEAMS=1000
export TEAMS
DB="$DIR/db"
PID= W=
trap '[ -n "$PID" ] && kill $PID; [ -n "$W" ] && kill $W; rm -rf "$DIR"' EXIT
API=http://127.0.0.1:$PORT/zindra2_0_Vivaza/public/api
. "$HERE/serve.sh"
# The teams and their captains' sessions, set up off the bench cores.
start 4-7 "2022-12-15 10:00:00"
python3 "$HERE/make_teams.py" register $PORT $TEAMS
stop
python3 "$HERE/make_teams.py" passwords "$DIR/db"
start 4-7 "2022-12-18 12:30:00"
python3 "$HERE/make_teams.py" sessions $PORT $TEAMS "$DIR/cookies.txt"
stop
start 0,1 "2022-12-18 12:30:00"
echo "$(uptime)"
printf 'read alone:          '
taskset -c 2,3 wrk -t2 -c256 -d5s --latency -s "$HERE/level_many.lua" $API/getTeamcurrentlevelUnity | summary
BENCH_COOKIES="$DIR/cookies.txt" taskset -c 3 wrk -t1 -c1 -d7s --latency -s "$HERE/report_paced.lua" \
  $API/insertLevelData | summary >"$DIR/reports.txt" &
W=$!
sleep 1
printf 'read beside reports: '
taskset -c 2,3 wrk -t2 -c256 -d5s --latency -s "$HERE/level_many.lua" $API/getTeamcurrentlevelUnity | summary
wait $W
W=
printf 'reports:             '
cat "$DIR/reports.txt"
