#!/bin/sh
# A city's event against huntserver on loopback, bounded: seeds teams of three with the real
# key derivation (100 000 PBKDF2 iterations, the server's default), then huntload's city case.
# Installs nothing; uses nginx for the read beside it when it is installed.
#   server/bench/city.sh [build/server/huntserver] [build/server/huntload] [huntload options]
# A small run by default (600 players, 20 s); the event's scale, its first minute's sign-ins
# (75 a second), the server on 4 cores and this script on 4 others:
#   CPUS=0,1,2,3 taskset -c 4-7 server/bench/city.sh BIN LOAD --players 4500 --venues 3 \
#     --venue-phones 300 --city-seconds 120 --sign-in-seconds 60
# The server (and nginx beside it) runs on cores 0-1, or on CPUS (say CPUS=0,1,2,3, with the
# script itself run elsewhere: taskset -c 4-7 server/bench/city.sh ...).
set -e
BIN=${1:-build/server/huntserver}
LOAD=${2:-$(dirname "$BIN")/huntload}
[ $# -ge 2 ] && shift 2 || shift $#
HERE=$(dirname "$0")
PLAYERS=600
prev=
for a in "$@"; do [ "$prev" = --players ] && PLAYERS=$a; prev=$a; done
TEAMS=$(( (PLAYERS + 2) / 3 ))
DIR=$(mktemp -d)
PORT=18091
PID=
trap '[ -n "$PID" ] && kill $PID; rm -rf "$DIR"' EXIT
"$BIN" --demo --port $PORT --db "$DIR/city.db" --rate-limit 0 --registrations-per-address 0 --checks-per-address 0 \
  --clock "2022-12-15 10:00:00" >/dev/null 2>&1 &
PID=$!
for i in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $PORT))" 2>/dev/null && break
  sleep 0.1
done
python3 "$HERE/make_teams.py" register $PORT $TEAMS 3
kill $PID; wait $PID || true; PID=
python3 "$HERE/make_teams.py" passwords "$DIR/city.db" 100000 all
NGINX=$(command -v nginx || true)
[ -z "$NGINX" ] && [ -x /usr/sbin/nginx ] && NGINX=/usr/sbin/nginx
echo "before: $(uptime)"
"$LOAD" "$BIN" --only city --seed "$DIR/city.db" --cpus "${CPUS:-0,1}" --seconds 5 ${NGINX:+--nginx "$NGINX"} "$@"
echo "after: $(uptime)"
