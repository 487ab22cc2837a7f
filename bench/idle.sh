#!/usr/bin/env bash
# What the program writes while nobody uses it.
#
#   bench/idle.sh        (BUILD=<build folder>, MINUTES=10, SCALE=50, DATA=<generated folder>)
#
# Starts build/dist/LindroU on a copy of a generated data folder under a private Xvfb and a D-Bus
# session of its own, its clock running SCALE times fast as in the soak (LINDRO_SOAK_TIME_SCALE:
# its timers, among them the periodic save, run on that clock). Once the start-up has settled it
# watches the data folder for MINUTES minutes of the program's time (MINUTES * 60 / SCALE real
# seconds) with inotify (bench/watch_writes.py): every file written, renamed into place or removed.
# The business assistant's three lists (SerTel, Cals, BatchDials) are rewritten at every periodic
# save, as they must be, and the server-client library's log (socket.log) gets a line for every
# try to reach the server (none answers here): both are counted apart. So is the gateway's file
# (smgpc.ini): a failed connection writes an empty share key into it, which makes the file where
# it is missing (made private, then the key written: two writes) and changes nothing after that,
# so it may be written at most twice, whenever the first try fails. No other file may be written.
# Prints the files and "RESULT" lines for report.sh.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
own_session_bus "$@"
bench_init
MINUTES=${MINUTES:-10}
SCALE=${SCALE:-50}
PHONESIM=$BUILD/dist/lindro-phonesim
need "$BUILD/dist/LindroU" "$PHONESIM" "$BUILD/bench/make_data_folder"
start_xvfb

run=$SCRATCH/idle
private_folders "$run" "$(data_folder)"
# shellcheck disable=SC2046
export $(run_env "$run")
start_fast_program "$run" "$SCALE"
# A minute of the program's time lets what the start-up changed reach the disk with the first
# periodic save.
sleep "$(awk -v s="$SCALE" 'BEGIN { printf "%.2f", 60 / s }')"

seconds=$(awk -v m="$MINUTES" -v s="$SCALE" 'BEGIN { printf "%.2f", m * 60 / s }')
rm -f "$SCRATCH/watching"
python3 "$BENCH_DIR/watch_writes.py" "$run/data" "$seconds" "$SCRATCH/watching" >"$SCRATCH/writes" &
watcher=$!
BENCH_PIDS="$pid $watcher"
until [[ -e $SCRATCH/watching ]]; do sleep 0.05; done
wait "$watcher"
BENCH_PIDS=$pid
kill -0 "$pid" 2>/dev/null || { echo "the program ended while idle" >&2; cat "$run/err" >&2; exit 1; }

kill -TERM "$pid"
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" 2>/dev/null || true
BENCH_PIDS=

lists=0 logs=0 gateway=0 others=0
while read -r what count path; do
  case $what:$path in
    written:SerTel/SerTel.DAT | written:Cals/Cals.DAT | written:BatchDials/BatchDials.DAT) lists=$((lists + count)) ;;
    written:socket.log | written:socket.log.bak) logs=$((logs + count)) ;;
    written:smgpc.ini) gateway=$((gateway + count)) ;;
    *) others=$((others + count)) ;;
  esac
done <"$SCRATCH/writes"
echo "$MINUTES minutes idle ($seconds s real, the clock $SCALE times fast), the data folder:"
if [[ -s $SCRATCH/writes ]]; then sed 's/^/  /' "$SCRATCH/writes"; else echo "  nothing written"; fi
echo "RESULT idle-files-written-but-the-assistant-lists $others 0"
echo "RESULT idle-assistant-list-writes $lists -"
echo "RESULT idle-server-log-writes $logs -"
echo "RESULT idle-gateway-file-writes $gateway 2"
