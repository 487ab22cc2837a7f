#!/usr/bin/env bash
# A running program through many calls: it must not grow.
#
#   bench/soak.sh                    (BUILD=<build folder>, CALLS=1000, DATA=<generated folder>)
#
# Starts build/dist/LindroU on a generated data folder (its settings: the answering machine on,
# recordings kept from 1 s) under a private Xvfb, puts the simulated adapter on its manual clock
# and plays CALLS calls through `lindro-phonesim play`, in turn: an incoming call with caller ID
# answered by the handset, one the answering machine takes, a missed call, an outgoing call
# answered, one busy and one not answered. One call in three is recorded (the handset's record
# key; the answering machine records every call it takes); talk lasts 5 to 60 simulated seconds.
# The program's own timers are real: a call takes about 8 s of real time (the missed call alone
# 10 s), so 1,000 calls take over two hours. Every BLOCK (100) calls it samples the program's
# resident memory, open descriptors and threads. At the end the program is ended and its saved call log
# and recordings are read.
# Passes when, after the first 100 calls, resident memory grows by at most 2 MB, descriptors and
# threads are back to their count, the call log holds exactly the calls made, and every recorded
# call has its file with a length within 1 s of the talk. Prints "RESULT" lines for report.sh.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_init
CALLS=${CALLS:-1000}
BLOCK=${BLOCK:-100}
PHONESIM=$BUILD/dist/lindro-phonesim
PEER=$BENCH_DIR/../tests/mainwnd/call_record_peer.py
need "$BUILD/dist/LindroU" "$PHONESIM" "$BUILD/bench/make_data_folder"
start_xvfb

run=$SCRATCH/soak
if [[ -n ${DATA:-} ]]; then
  private_folders "$run" "$DATA"
else
  private_folders "$run"
  rmdir "$run/data"
  LINDRO_DATA_DIR=$run/data "$BUILD/bench/make_data_folder" --soak-settings >"$SCRATCH/generated.log"
fi
# shellcheck disable=SC2046
export $(run_env "$run")
log_file=$run/data/CallRegister-v150.dat
calls_before=$(python3 "$PEER" calllog "$log_file" | awk 'NR == 1 { print $1 }')
recording_dir=$run/data/Recording
ls "$recording_dir" 2>/dev/null | sort >"$SCRATCH/recordings-before"

MARK=LINDRO-BENCH-READY
QT_QPA_PLATFORM=xcb LINDRO_READY_MARK=$MARK "$BUILD/dist/LindroU" /hidesplash >"$run/out" 2>"$run/err" &
pid=$!
BENCH_PIDS=$pid
wait_for_line "$run/out" "$MARK" 180 || { echo "the program did not become ready" >&2; cat "$run/err" >&2; exit 1; }
# The program has taken the adapter once its driver sent command 38, and is done with it once it
# has set the adapter's clock (command 20); the device becomes active a moment later.
for _ in $(seq 600); do
  "$PHONESIM" state 2>/dev/null | grep -q '^commands:.* 38\b.* 20\b' && break
  sleep 0.05
done
sleep 2
"$PHONESIM" clock manual >/dev/null
"$PHONESIM" set ring-on 500 >/dev/null
"$PHONESIM" set ring-off 500 >/dev/null
"$PHONESIM" set caller-id-delay 300 >/dev/null
"$PHONESIM" set answer-delay 1000 >/dev/null
"$PHONESIM" set no-answer-timeout 10000 >/dev/null
# The far end's hang-up is heard soon: a memo is recorded until then.
"$PHONESIM" set tone-detect 200 >/dev/null

RANDOM=75
talks=()       # the talk of every recorded call, in order
made=0

# The program's own timers run on the real clock while the adapter's clock is manual; the calls
# give them their real time:
#   - a ring counts only 800 ms (real) after the last one counted: the answering machine's rings
#     are paced at 850 ms;
#   - a ring nobody answers is over when no ring came for 8 s (real);
#   - digits dialled on the handset become a call 2 s (real) after the last one;
#   - the greeting plays for its length on the adapter's clock after a 2 s (real) delay: the
#     call waits for the recording to start (the line's capture carries the voice).

# Simulated time in steps of 100 ms, each with a real pause ($2 ms, default 10) so the program
# keeps up.
pass() {
  local ms=$1 pause=${2:-10}
  while ((ms > 0)); do
    echo "wait 100"
    echo "pause $pause"
    ms=$((ms - 100))
  done
}

# Plays scenario lines from standard input; false when the simulator refused one.
play() { "$PHONESIM" play - >/dev/null 2>>"$SCRATCH/refused.log"; }

# Moves the adapter's clock until its state shows the pattern $1, at most $2 simulated ms.
until_state() {
  local left=$2
  until "$PHONESIM" state | grep -q "$1"; do
    ((left > 0)) || { echo "lindro-phonesim: \"$1\" did not come" >>"$SCRATCH/refused.log"; return 1; }
    pass 100 | play || return 1
    left=$((left - 100))
  done
}

# Sets NUMBER to a mobile number (no subshell: RANDOM keeps its one sequence).
number() { printf -v NUMBER '1%02d%08d' $((30 + RANDOM % 70)) $(((RANDOM * 1000 + RANDOM % 1000) % 100000000)); }

# Plays call $1 (0-based); false when it did not go as planned. Adds recorded talks to talks[].
call() {
  local n=$1 kind=$(($1 % 6)) talk=$((5 + RANDOM % 56)) record=$((($1 % 3) == 0))
  number
  local number=$NUMBER
  case $kind in
    0)  # incoming with caller ID, answered by the handset
      { echo "ring $number Caller$n 20"; pass 1500; echo "lift"; pass 500; } | play || return 1
      ;;
    1)  # the answering machine takes it after its rings (8 by default) and greets the caller
      { echo "ring $number - 20"; pass 9000 85; } | play || return 1
      until_state '^capture: voice' 60000 || return 1
      record=1
      ;;
    2)  # missed: the caller gives up after two rings
      { echo "ring $number - 2"; pass 2000; echo "pause 8500"; } | play
      return
      ;;
    3 | 4 | 5)  # dialled: answered, busy, not answered
      local plans=(answer busy no-answer)
      { echo "far-end ${plans[kind - 3]}"; echo "lift"; pass 500; echo "key $number"; echo "pause 2200"; pass 5000; } |
        play || return 1
      if [[ $kind != 3 ]]; then
        { if [[ $kind == 4 ]]; then pass 2000; else pass 10000; fi; echo "replace"; pass 1500; echo "pause 300"; } | play
        return
      fi
      ;;
  esac
  if ((record)) && [[ $kind != 1 ]]; then
    { echo "key record"; pass 200; } | play || return 1
  fi
  {
    pass $((talk * 1000))
    if [[ $kind == 1 ]]; then echo "hangup"; else echo "replace"; fi
    pass 1500
    echo "pause 300"
  } | play || return 1
  ((record)) && talks+=("$talk")
  return 0
}

samples=()
refused=0
printf '%6s %10s %6s %8s\n' calls "rss kB" fds threads
for ((first = 0; first < CALLS; first += BLOCK)); do
  for ((n = first; n < first + BLOCK && n < CALLS; ++n)); do
    if ! call "$n"; then  # in this shell: talks[] and RANDOM carry on
      # The call did not go as planned: count it and put the line back to rest for the next.
      refused=$((refused + 1))
      echo "(call $n of kind $((n % 6)))" >>"$SCRATCH/refused.log"
      printf 'pause 200\nwait 20000\npause 500\n' | "$PHONESIM" play - >/dev/null 2>&1 || true
      "$PHONESIM" replace >/dev/null 2>&1 || true
      "$PHONESIM" hangup >/dev/null 2>&1 || true
      printf 'wait 3000\npause 500\n' | "$PHONESIM" play - >/dev/null 2>&1 || true
    fi
  done
  sleep 1
  made=$n
  sample="$made $(rss_kb "$pid") $(fd_count "$pid") $(thread_count "$pid")"
  samples+=("$sample")
  printf '%6s %10s %6s %8s\n' $sample
done

kill -TERM "$pid"
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" 2>/dev/null || true
BENCH_PIDS=

calls_after=$(python3 "$PEER" calllog "$log_file" | awk 'NR == 1 { print $1 }')
logged=$((calls_after - calls_before))
# The kinds of the calls logged in the run (0 missed, 1 answered, 2 dialled).
kinds=$(python3 "$PEER" calllog "$log_file" | awk -v skip="$calls_before" 'NR > skip + 1 { n[$4]++ } END { for (k in n) printf "%s:%d ", k, n[k] }')

# The recordings made in the run, oldest first (standard names sort by time and id).
ls "$recording_dir" | sort | comm -13 "$SCRATCH/recordings-before" - >"$SCRATCH/recordings-new"
mapfile -t new < "$SCRATCH/recordings-new"
bad_lengths=0
for ((i = 0; i < ${#talks[@]}; ++i)); do
  if ((i >= ${#new[@]})); then bad_lengths=$((bad_lengths + 1)); continue; fi
  read -r frames rate < <(python3 "$PEER" length "$recording_dir/${new[i]}")
  awk -v f="$frames" -v r="$rate" -v t="${talks[i]}" 'BEGIN { d = f / r - t; exit (d < -1 || d > 1) }' ||
    bad_lengths=$((bad_lengths + 1))
done

read -r _ rss0 fd0 th0 <<<"${samples[0]}"
read -r _ rss1 fd1 th1 <<<"${samples[-1]}"
growth=$(( (rss1 - rss0) ))
echo
echo "calls made $made, logged $logged (by kind, 0 missed 1 answered 2 dialled: ${kinds:-none}); recorded $((${#talks[@]})), files ${#new[@]}, lengths off by over 1 s: $bad_lengths"
echo "after the first $BLOCK calls: resident memory +$growth kB, descriptors $fd0 -> $fd1, threads $th0 -> $th1"
if ((refused)); then
  echo "calls that did not go as planned: $refused (the first refusals:)"
  head -n 5 "$SCRATCH/refused.log"
fi
echo "RESULT soak-calls-refused $refused 0"
echo "RESULT soak-rss-growth-kB $growth 2048"
echo "RESULT soak-descriptors-grown $((fd1 - fd0)) 0"
echo "RESULT soak-threads-grown $((th1 - th0)) 0"
echo "RESULT soak-calls-not-logged $(( made - logged < 0 ? logged - made : made - logged )) 0"
echo "RESULT soak-recordings-wrong $(( bad_lengths + (${#new[@]} > ${#talks[@]} ? ${#new[@]} - ${#talks[@]} : 0) )) 0"
