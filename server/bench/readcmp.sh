#!/bin/sh
# The team-level read beside nginx serving the same JSON from a file, on loopback, bounded:
# both servers pinned to cores 0-1 (nginx with 2 workers), wrk -t2 on cores 2-3, SECS (5)
# seconds per run at each of CONNS (32 256 1000) connections. Run it under the bench lock:
#   flock /work/team/bench.lock server/bench/readcmp.sh build/server/huntserver
# Needs wrk and nginx (Debian packages) and a built huntserver.
set -e
BIN=${1:-build/server/huntserver}
HERE=$(cd "$(dirname "$0")" && pwd)
DIR=$(mktemp -d)
chmod 755 "$DIR"
PORT=${PORT:-18300}
NPORT=$((PORT + 1))
DB="$DIR/db"
PID= NPID=
trap '[ -n "$PID" ] && kill $PID; [ -n "$NPID" ] && kill $NPID; wait; rm -rf "$DIR"' EXIT
PATH_LEVEL=/zindra2_0_Vivaza/public/api/getTeamcurrentlevelUnity
. "$HERE/serve.sh"
start 0,1 "2022-12-18 12:30:00"
# nginx serves the very bytes huntserver answers.
curl -s -d "TeamName=Blue%20Whales" http://127.0.0.1:$PORT$PATH_LEVEL >"$DIR/teamlevel.json"
echo "reply: $(cat "$DIR/teamlevel.json")"
cat >"$DIR/nginx.conf" <<C
daemon off; worker_processes 2; pid $DIR/nginx.pid; error_log $DIR/error.log;
events { worker_connections 8192; }
http { access_log off; keepalive_requests 1000000;
  server { listen 127.0.0.1:$NPORT; root $DIR; location / { default_type application/json; } } }
C
taskset -c 0,1 /usr/sbin/nginx -p "$DIR/" -c "$DIR/nginx.conf" -e "$DIR/error.log" &
NPID=$!
sleep 0.5
for c in ${CONNS:-32 256 1000}; do
  echo "== c=$c $(uptime)"
  printf 'huntserver: '
  taskset -c 2,3 wrk -t2 -c$c -d${SECS:-5}s --latency -s "$HERE/level.lua" http://127.0.0.1:$PORT$PATH_LEVEL | summary
  printf 'nginx:      '
  taskset -c 2,3 wrk -t2 -c$c -d${SECS:-5}s --latency http://127.0.0.1:$NPORT/teamlevel.json | summary
done
