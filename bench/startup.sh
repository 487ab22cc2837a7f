#!/usr/bin/env bash
# Start-up with a full data folder, against a floor measured in the same run.
#
#   bench/startup.sh                 (BUILD=<build folder>, DATA=<generated folder>, RUNS=5)
#
# Starts build/dist/LindroU /hidesplash on a copy of a generated data folder (10,000 cards,
# 100,000 call-log entries, ...), the same on an empty data folder (a first start), and
# bench/startup_floor (a bare Qt dialog of the main window's size) in turn, RUNS times each, on a
# private Xvfb. Ready: the program prints the value of LINDRO_READY_MARK as a line once its window
# is on screen and its start-up's queued work is done; the time from exec to that line is
# measured. The resident memory is read 5 s later. Prints the medians, the ratios and, last,
# "RESULT <figure> <measured> <goal>" lines for bench/report.sh.
# Goals: time to ready at most 8 times the floor's, resident memory at most 2.1 times with the
# full folder and at most 1.8 times with the empty one.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_init
RUNS=${RUNS:-5}
SETTLE=${SETTLE:-5}
need "$BUILD/dist/LindroU" "$BUILD/bench/startup_floor" "$BUILD/bench/make_data_folder"
start_xvfb
data=$(data_folder)
MARK=LINDRO-BENCH-READY

# One start: sets MS (to ready) and KB (resident memory).
measure() {
  local kind=$1
  local run=$SCRATCH/run-$kind-$2
  private_folders "$run" "$([[ $kind == program ]] && echo "$data")"
  local -a command
  if [[ $kind == floor ]]; then command=("$BUILD/bench/startup_floor"); else command=("$BUILD/dist/LindroU" /hidesplash); fi
  local start
  start=$(now_ns)
  env $(run_env "$run") QT_QPA_PLATFORM=xcb LINDRO_READY_MARK=$MARK "${command[@]}" >"$run/out" 2>"$run/err" &
  local pid=$!
  BENCH_PIDS="$pid"
  if ! wait_for_line "$run/out" "$MARK" 120; then
    echo "$kind did not become ready; its output:" >&2
    cat "$run/out" "$run/err" >&2
    exit 1
  fi
  local ready=$(( ($(now_ns) - start) / 1000000 ))
  sleep "$SETTLE"
  local rss
  rss=$(rss_kb "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  BENCH_PIDS=
  rm -rf "$run"
  MS=$ready KB=$rss
}

floor_ms=() floor_kb=() program_ms=() program_kb=() empty_kb=()
for ((i = 1; i <= RUNS; ++i)); do
  measure floor "$i"
  floor_ms+=("$MS") floor_kb+=("$KB")
  measure program "$i"
  program_ms+=("$MS") program_kb+=("$KB")
  measure empty "$i"
  empty_kb+=("$KB")
  echo "run $i: floor ${floor_ms[-1]} ms ${floor_kb[-1]} kB, program ${program_ms[-1]} ms ${program_kb[-1]} kB," \
       "empty folder $MS ms ${empty_kb[-1]} kB"
done

fm=$(median "${floor_ms[@]}") fk=$(median "${floor_kb[@]}")
pm=$(median "${program_ms[@]}") pk=$(median "${program_kb[@]}") ek=$(median "${empty_kb[@]}")
time_ratio=$(awk -v p="$pm" -v f="$fm" 'BEGIN { printf "%.2f", p / f }')
rss_ratio=$(awk -v p="$pk" -v f="$fk" 'BEGIN { printf "%.2f", p / f }')
empty_ratio=$(awk -v p="$ek" -v f="$fk" 'BEGIN { printf "%.2f", p / f }')
printf '%-24s %12s %12s %8s %6s\n' "median of $RUNS" floor program ratio goal
printf '%-24s %9s ms %9s ms %8s %6s  %s\n' "time to ready" "$fm" "$pm" "$time_ratio" 8 "$(held "$time_ratio" 8)"
printf '%-24s %9s kB %9s kB %8s %6s  %s\n' "resident memory" "$fk" "$pk" "$rss_ratio" 2.1 "$(held "$rss_ratio" 2.1)"
printf '%-24s %9s kB %9s kB %8s %6s  %s\n' "same, empty folder" "$fk" "$ek" "$empty_ratio" 1.8 "$(held "$empty_ratio" 1.8)"
echo "RESULT start-up-time-ratio $time_ratio 8"
echo "RESULT start-up-rss-ratio $rss_ratio 2.1"
echo "RESULT start-up-rss-ratio-empty-folder $empty_ratio 1.8"
