#!/bin/sh
# The hostile-load cases (huntload) and then wrk's read, write and sign-in throughput (run.sh).
# Loopback only, each case bounded in time: about two minutes in all. Server on cores 0-1.
#   server/bench/load.sh [build/server/huntserver] [build/server/huntload]
set -e
BIN=${1:-build/server/huntserver}
LOAD=${2:-$(dirname "$BIN")/huntload}
HERE=$(dirname "$0")
"$LOAD" "$BIN" --cpus 0,1 --seconds 8
sh "$HERE/run.sh" "$BIN"
