# Sourced by the load scripts. `start CORES CLOCK` starts $BIN pinned to CORES on port $PORT with
# the database $DB, the demo event on the event's clock CLOCK and the limits a load run would hit
# turned off, and waits until it takes connections; `stop` ends it. `summary` reads wrk's
# --latency output into one line: rate, p50, p99 and any errors.
start() {
  taskset -c "$1" "$BIN" --demo --port $PORT --db "$DB" --rate-limit 0 --team-rate-limit 0 \
    --registrations-per-address 0 --checks-per-address 0 --clock "$2" >/dev/null 2>&1 &
  PID=$!
  for i in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $PORT))" 2>/dev/null && return
    sleep 0.1
  done
}
stop() {
  kill $PID
  wait $PID || true
  PID=
}
summary() {
  awk '/Requests\/sec/{r=$2} /^ +50%/{p50=$2} /^ +99%/{p99=$2} /Non-2xx|Socket errors/{e=e" "$0}
       END{print r "/s p50 " p50 " p99 " p99 e}'
}
