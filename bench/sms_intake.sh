#!/usr/bin/env bash
# How fast the program stores a flood of incoming SMS with an empty store and with a full one.
#
#   bench/sms_intake.sh      (BUILD=<build folder>, STORED=200000, MESSAGES=10000, WARMUP=500, RUNS=3)
#
# Writes two data folders with bench/make_sms_folder: an empty SMS store and one of STORED
# messages (written straight into the store's files), each with an account that signs in by
# itself. For each run, alternately on a fresh copy of each, it starts the gateway simulator
# (lindro-smssim), the fake server (tests/fakes/fake_server.py, which names the simulator as the
# SMS gateway at the login) and build/dist/LindroU off screen, and once the program holds the
# gateway's connection delivers WARMUP + MESSAGES messages at once. The program takes them no
# faster than it stores them; the rate is MESSAGES over the time the store's index took from
# counting WARMUP of them to counting all. Prints the median rates and, last, "RESULT" lines for
# bench/report.sh: the figure is the rate with the empty store over the rate with the full one,
# goal at most 1.5 (storing a message costs the same however many are stored). Each batch of
# messages reaches the disk with a flush of its file system, so other programs writing to the same
# disk slow it: the runs alternate, and their medians are compared.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
own_session_bus "$@"
bench_init
STORED=${STORED:-200000}
MESSAGES=${MESSAGES:-10000}
WARMUP=${WARMUP:-500}
RUNS=${RUNS:-3}
SMSSIM=$BUILD/dist/lindro-smssim
need "$BUILD/dist/LindroU" "$SMSSIM" "$BUILD/bench/make_sms_folder"
KEY=bench-key
ACCOUNT=10001
PASSWORD=secret

# Writes a folder with $1 stored messages into $2.
make_folder() {
  LINDRO_DATA_DIR=$2 "$BUILD/bench/make_sms_folder" --stored "$1" --account "$ACCOUNT" "$PASSWORD" >"$2.log" || {
    cat "$2.log" >&2
    exit 2
  }
}

# The count in the header of the store's index ($1), 0 while there is none.
index_count() {
  local count
  count=$(od -An -tu4 -N4 "$1" 2>/dev/null | tr -d ' ') || true
  echo "${count:-0}"
}

# Waits (up to $3 seconds) until the index $1 counts at least $2 messages; false when it did not.
wait_for_count() {
  local deadline=$(($(date +%s) + $3))
  until (($(index_count "$1") >= $2)); do
    (($(date +%s) > deadline)) && return 1
    sleep 0.02
  done
}

# The port a peer printed as "PORT <n>" into the file $1 (up to 20 s).
port_of() {
  local i
  for ((i = 0; i < 2000; ++i)); do
    if grep -q '^PORT ' "$1" 2>/dev/null; then
      awk '/^PORT / { print $2; exit }' "$1"
      return
    fi
    sleep 0.01
  done
  echo "no port in $1" >&2
  cat "$1" >&2
  exit 1
}

# One run on a copy of the folder $1 in $2; sets RATE (messages stored a second).
measure() {
  local folder=$1 run=$2
  private_folders "$run" "$folder"
  sync -f "$run/data"
  # shellcheck disable=SC2046
  export $(run_env "$run")
  # Both peers read control lines on standard input and end at its end: the script holds it open.
  mkfifo "$run/sim.in" "$run/server.in"
  "$SMSSIM" serve --port 0 --key "$KEY" <"$run/sim.in" >"$run/sim.out" 2>&1 &
  local sim=$!
  exec {sim_in}>"$run/sim.in"
  local sim_port
  sim_port=$(port_of "$run/sim.out")
  python3 "$BENCH_DIR/../tests/fakes/fake_server.py" --port 0 --account "$ACCOUNT" "$PASSWORD" \
    --smc 127.0.0.1 "$sim_port" "$KEY" 21 1 <"$run/server.in" >"$run/server.out" 2>&1 &
  local server=$!
  exec {server_in}>"$run/server.in"
  local server_port
  server_port=$(port_of "$run/server.out")
  sed -i "s/^;\?ServerPort=.*/ServerPort=$server_port/" "$run/data/FuncCfg.ini"
  QT_QPA_PLATFORM=offscreen "$BUILD/dist/LindroU" /hidesplash >"$run/out" 2>"$run/err" &
  local pid=$!
  BENCH_PIDS="$pid $sim $server"
  local deadline=$(($(date +%s) + 900))
  until "$SMSSIM" state 2>/dev/null | grep -qx 'clients 1'; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended" >&2; cat "$run/err" >&2; exit 1; }
    (($(date +%s) < deadline)) || { echo "the program did not open the gateway" >&2; cat "$run/err" >&2; exit 1; }
    sleep 0.1
  done
  # A first start on a copy reads every stored body once (the names of their parties) on a thread
  # of its own, and stamps them when done: seconds for a full store, more on a busy machine. The
  # flood waits for that, so that it measures storing alone.
  if (($(index_count "$run/data/ShortMsg/ShortMsg.DAT") > 0)); then
    until [[ -e $run/data/ShortMsg/RecipientNames.stamp ]]; do
      (($(date +%s) < deadline)) || { echo "the program did not stamp the stored bodies" >&2; exit 1; }
      sleep 0.1
    done
  fi

  local index=$run/data/ShortMsg/ShortMsg.DAT before
  before=$(index_count "$index")
  "$SMSSIM" deliver 13900139000 flood $((WARMUP + MESSAGES)) >/dev/null
  wait_for_count "$index" $((before + WARMUP)) 600 || { echo "the program stored no flood" >&2; exit 1; }
  local start
  start=$(now_ns)
  wait_for_count "$index" $((before + WARMUP + MESSAGES)) 1200 || { echo "the program stopped storing" >&2; exit 1; }
  local took=$(($(now_ns) - start))
  RATE=$(awk -v n="$MESSAGES" -v ns="$took" 'BEGIN { printf "%.1f", n / (ns / 1e9) }')

  kill -TERM "$pid"
  for ((i = 0; i < 600; ++i)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid" 2>/dev/null || true
  exec {sim_in}>&- {server_in}>&-
  wait "$sim" "$server" 2>/dev/null || true
  BENCH_PIDS=
  local after
  after=$(index_count "$index")
  ((after == before + WARMUP + MESSAGES)) || { echo "the store holds $after messages, not $((before + WARMUP + MESSAGES))" >&2; exit 1; }
  rm -rf "$run/data"
}

make_folder 0 "$SCRATCH/empty"
make_folder "$STORED" "$SCRATCH/full"
empty_rates=() full_rates=()
for ((r = 1; r <= RUNS; ++r)); do
  measure "$SCRATCH/empty" "$SCRATCH/run-empty-$r"
  empty_rates+=("$RATE")
  measure "$SCRATCH/full" "$SCRATCH/run-full-$r"
  full_rates+=("$RATE")
  echo "run $r: ${empty_rates[-1]} a second with none stored, ${full_rates[-1]} with $STORED stored"
done
empty=$(median "${empty_rates[@]}")
full=$(median "${full_rates[@]}")
ratio=$(awk -v e="$empty" -v f="$full" 'BEGIN { printf "%.2f", (f > 0) ? e / f : 1e9 }')
echo "messages stored a second (median of $RUNS): $empty with none stored, $full with $STORED stored"
echo "RESULT sms-stored-per-second-none-stored $empty -"
echo "RESULT sms-stored-per-second-$STORED-stored $full -"
echo "RESULT sms-intake-ratio-none-to-$STORED-stored $ratio 1.5"
