#!/usr/bin/env bash
# A running program through many calls: it must not grow.
#
#   bench/soak.sh        (BUILD=<build folder>, CALLS=1000, BLOCK=100, SCALE=50, DATA=<generated folder>)
#
# Starts build/dist/LindroU on a generated data folder (its settings: the answering machine on,
# recordings kept from 1 s) under a private Xvfb and a D-Bus session of its own, and plays CALLS
# calls through `lindro-phonesim play`, in turn: an incoming call with caller ID answered by the
# handset, one the answering machine takes, a missed call, an outgoing call answered, one busy and
# one not answered. One call in three is recorded (the handset's record key; the answering machine
# records every call it takes); talk lasts 5 to 60 seconds.
# The program's clock runs SCALE times fast (LINDRO_SOAK_TIME_SCALE: its timers and its phone
# logic), and the steps move the simulated adapter's manual clock at the same pace ("pace" of
# `lindro-phonesim play`), never ahead of the program's, through one player that lives as long as
# the run (bench/README.md says why). Where the program must act on the line (a recording begins
# or ends) the adapter's clock stands still until the adapter counts the program's capture stream
# opened or closed, so the program's reaction time on a busy machine does not change the
# recording. At SCALE 50 a call takes about 1 s of real time.
# Every BLOCK calls it samples the program's resident memory, open descriptors and threads; the
# first sample is the warm-up. At the end the program is ended and its saved call log and
# recordings are read with independent readers.
# Passes when, from the warm-up sample to the last, resident memory grows by at most 2 MB and
# descriptors and threads are back to their count (a run with fewer than two samples measures
# nothing, says so and fails), the call log holds exactly the calls made, and every recorded call
# has its file with a length within 1 s of the talk. Prints "RESULT" lines for report.sh, among
# them the real seconds per call.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
own_session_bus "$@"
bench_init
CALLS=${CALLS:-1000}
BLOCK=${BLOCK:-100}
SCALE=${SCALE:-50}
PHONESIM=$BUILD/dist/lindro-phonesim
PEER=$BENCH_DIR/../tests/mainwnd/call_record_peer.py
# The interpreter itself: a version manager's wrapper costs a second a start, one a recording.
PYTHON=$(python3 -c 'import sys; print(sys.executable)')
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
calls_before=$("$PYTHON" "$PEER" calllog "$log_file" | awk 'NR == 1 { print $1 }')
recording_dir=$run/data/Recording
ls "$recording_dir" 2>/dev/null | sort >"$SCRATCH/recordings-before"

start_fast_program "$run" "$SCALE"
# The device becomes active a moment after the program set the adapter's clock.
sleep 2
"$PHONESIM" clock manual >/dev/null
# Rings 2 s apart: the phone logic counts a ring only 800 ms after the last one it counted and
# gives the caller up 8 s after the last, both on its clock when it handles the ring; at 50 times
# fast a ring 1 s after the last would leave 4 ms of real time for a busy machine's delay before
# two rings become one (and the answering machine never answers), 2 s leave 24 ms.
"$PHONESIM" set ring-on 500 >/dev/null
"$PHONESIM" set ring-off 1500 >/dev/null
"$PHONESIM" set caller-id-delay 300 >/dev/null
"$PHONESIM" set answer-delay 1000 >/dev/null
"$PHONESIM" set no-answer-timeout 10000 >/dev/null
# The far end's hang-up is heard soon: a memo is recorded until then.
"$PHONESIM" set tone-detect 200 >/dev/null

RANDOM=75
talks=()       # the talk of every recorded call, in order
talk_calls=()  # the number of each of those calls
made=0

# Moves the adapter's clock $1 ms in steps of $2 ms (default 200, a tenth of a ring's cadence). The
# scenario's "pace" (see play) spreads the steps over the real time the program's clock takes for
# them, so the adapter's clock keeps up with the program's and never runs ahead of it, whose
# timers (a ring counts 800 ms after the last one) it feeds.
pass() {
  local ms=$1 step=${2:-200}
  while ((ms > 0)); do
    echo "wait $((ms < step ? ms : step))"
    ms=$((ms - step))
  done
}
# Talk: nothing happens on the line but sound, which the adapter makes as its clock moves.
talk_for() { pass "$1" 500; }
# The adapter's clock stands still while the program acts on the line (150 ms of real time is
# several seconds of the program's).
SETTLE_MS=${SETTLE_MS:-150}
settle() { echo "pause $SETTLE_MS"; }

# One `lindro-phonesim play -` plays every step of the run: a start of the tool costs 0.1 to 0.3 s
# of real time on a busy machine, several a call. It reads the steps from one pipe and answers on
# another; each step ends with a mark, whose answer says how many of its lines were refused, and
# a refused line skips the rest of its step, as a play of its own would have ended there.
mkfifo "$SCRATCH/steps" "$SCRATCH/answers"
"$PHONESIM" play - <"$SCRATCH/steps" >"$SCRATCH/answers" 2>>"$SCRATCH/refused.log" &
player=$!
BENCH_PIDS="$BENCH_PIDS $player"
exec 7>"$SCRATCH/steps" 8<"$SCRATCH/answers"
echo "on-refusal skip" >&7

# Plays scenario lines from standard input at the program's pace, as one step; false when the
# simulator refused one. Prints what the simulator answered.
play_out() {
  local mark=$BASHPID.$EPOCHREALTIME line
  { echo "pace $SCALE"; cat; echo "mark $mark"; } >&7
  while IFS= read -r -u 8 line; do
    if [[ $line == "mark $mark "* ]]; then return $((${line##* } > 0)); fi
    printf '%s\n' "$line"
  done
  echo "lindro-phonesim play ended" >>"$SCRATCH/refused.log"
  return 1
}
play() { play_out >/dev/null; }

# A scenario line: lets time pass, 200 ms at a time and paced, until the adapter's state holds the
# line $2; at most $1 ms. The player looks after each step itself: rings keep their cadence.
until_state() { echo "until 200 $1 $2"; }
# A scenario line: holds the adapter's clock still until its state shows $1 capture streams: the
# program has begun or ended a recording. A recording is as long as the adapter's time between the
# two, so no time may pass while a busy machine's program is still about to act (at 50 times
# fast, 20 ms of real time would be a second of talk). At most 30 s of real time.
until_capturing() { echo "until 0 30000 capture streams: $1"; }

# Sets NUMBER to a mobile number (no subshell: RANDOM keeps its one sequence).
number() { printf -v NUMBER '1%02d%08d' $((30 + RANDOM % 70)) $(((RANDOM * 1000 + RANDOM % 1000) % 100000000)); }

# Plays call $1 (0-based); false when it did not go as planned. Adds recorded talks to talks[].
call() {
  local n=$1 kind=$(($1 % 6)) talk=$((5 + RANDOM % 56)) record=$((($1 % 3) == 0))
  number
  local number=$NUMBER
  # The program may still be ending the call before: the line rests first.
  { until_state 30000 "line: free"; until_state 30000 "call: none"; } | play || return 1
  case $kind in
    0)  # incoming with caller ID, answered by the handset
      { echo "ring $number Caller$n 20"; pass 2500; echo "lift"; pass 500; } | play || return 1
      ;;
    1)  # the answering machine takes it after its rings (8 by default), greets the caller and
      # records from the greeting's end, which comes in the last 200 ms passed
      { echo "ring $number - 20"; pass 15000; until_state 60000 "capture streams: 1"; } | play || return 1
      record=1
      ;;
    2)  # missed: the caller gives up after two rings; the call is over 8 s after the last one
      # (on the program's clock from when it handled that ring: 4 s to spare, 80 ms of real time,
      # before the next call's handset would answer this one)
      { echo "ring $number - 2"; pass 14000; settle; } | play
      return
      ;;
    3 | 4 | 5)  # dialled: answered, busy, not answered
      local plans=(answer busy no-answer)
      # The digits become a call 2 s after the last one, before the far end can answer or be busy.
      { echo "far-end ${plans[kind - 3]}"; echo "lift"; pass 500; echo "key $number"; settle; pass 7200; } | play ||
        return 1
      if [[ $kind != 3 ]]; then
        { if [[ $kind == 4 ]]; then pass 2000; else pass 10000; fi; echo "replace"; settle; pass 1500; } | play
        return
      fi
      ;;
  esac
  if ((record)) && [[ $kind != 1 ]]; then
    { echo "key record"; until_capturing 1; } | play || return 1
  fi
  {
    talk_for $((talk * 1000))
    # The far end's hang-up is heard after the tone detection's 200 ms; the handset's at once.
    if [[ $kind == 1 ]]; then echo "hangup"; pass 200; else echo "replace"; fi
    # The program ends the call (the recording's file, the call log) before the next call's
    # handset comes: a lift it saw first would be taken for a flash within this call.
    if ((record)); then until_capturing 0; fi
    settle
    pass $((kind == 1 ? 1300 : 1500))
  } | play || return 1
  ((record)) && talks+=("$talk") && talk_calls+=("$n")
  return 0
}

samples=()
refused=0
printf '%6s %10s %6s %8s\n' calls "rss kB" fds threads
started=$(now_ns)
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
elapsed_ms=$(( ($(now_ns) - started) / 1000000 ))
exec 7>&- 8<&-  # the player ends with its input

kill -TERM "$pid"
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" 2>/dev/null || true
wait "$player" 2>/dev/null || true
BENCH_PIDS=

calls_after=$("$PYTHON" "$PEER" calllog "$log_file" | awk 'NR == 1 { print $1 }')
logged=$((calls_after - calls_before))
# The kinds of the calls logged in the run (0 missed, 1 answered, 2 dialled).
kinds=$("$PYTHON" "$PEER" calllog "$log_file" | awk -v skip="$calls_before" 'NR > skip + 1 { n[$4]++ } END { for (k in n) printf "%s:%d ", k, n[k] }')

# The recordings made in the run, oldest first (standard names sort by time and id).
ls "$recording_dir" | sort | comm -13 "$SCRATCH/recordings-before" - >"$SCRATCH/recordings-new"
mapfile -t new < "$SCRATCH/recordings-new"
bad_lengths=0
for ((i = 0; i < ${#talks[@]}; ++i)); do
  if ((i >= ${#new[@]})); then bad_lengths=$((bad_lengths + 1)); continue; fi
  read -r frames rate < <("$PYTHON" "$PEER" length "$recording_dir/${new[i]}")
  if ! awk -v f="$frames" -v r="$rate" -v t="${talks[i]}" 'BEGIN { d = f / r - t; exit (d < -1 || d > 1) }'; then
    bad_lengths=$((bad_lengths + 1))
    awk -v f="$frames" -v r="$rate" -v t="${talks[i]}" -v n="${new[i]}" -v c="${talk_calls[i]}" \
      'BEGIN { printf "%s: %.1f s for a talk of %d s (call %d of kind %d)\n", n, f / r, t, c, c % 6 }' >>"$SCRATCH/lengths.log"
  fi
done

seconds_per_call=$(awk -v ms="$elapsed_ms" -v n="$made" 'BEGIN { printf "%.2f", n ? ms / 1000 / n : 0 }')
echo
echo "calls made $made, logged $logged (by kind, 0 missed 1 answered 2 dialled: ${kinds:-none}); recorded $((${#talks[@]})), files ${#new[@]}, lengths off by over 1 s: $bad_lengths"
echo "time $((elapsed_ms / 1000)) s, $seconds_per_call s a call (the clock ran $SCALE times fast)"
failed=0
if ((${#samples[@]} >= 2)); then
  # From the warm-up sample (after the first block) to the last.
  read -r warm rss0 fd0 th0 <<<"${samples[0]}"
  read -r _ rss1 fd1 th1 <<<"${samples[-1]}"
  growth=$((rss1 - rss0)) fds_grown=$((fd1 - fd0)) threads_grown=$((th1 - th0))
  echo "from the warm-up after $warm calls to the end: resident memory +$growth kB, descriptors $fd0 -> $fd1, threads $th0 -> $th1"
else
  growth=not-measured fds_grown=not-measured threads_grown=not-measured
  echo "growth not measured: it needs two samples, a warm-up after the first $BLOCK calls and one later (CALLS > BLOCK)"
  failed=1
fi
if ((bad_lengths)); then
  echo "recordings not as long as their talk (the first ones):"
  head -n 5 "$SCRATCH/lengths.log"
fi
if ((refused)); then
  echo "calls that did not go as planned: $refused (the first refusals:)"
  head -n 5 "$SCRATCH/refused.log"
fi
echo "RESULT soak-calls-refused $refused 0"
echo "RESULT soak-rss-growth-kB $growth 2048"
echo "RESULT soak-descriptors-grown $fds_grown 0"
echo "RESULT soak-threads-grown $threads_grown 0"
echo "RESULT soak-calls-not-logged $(( made - logged < 0 ? logged - made : made - logged )) 0"
echo "RESULT soak-recordings-wrong $(( bad_lengths + (${#new[@]} > ${#talks[@]} ? ${#new[@]} - ${#talks[@]} : 0) )) 0"
# 1,000 calls in under 30 minutes.
echo "RESULT soak-seconds-per-call $seconds_per_call 1.8"
exit "$failed"
