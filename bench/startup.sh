#!/usr/bin/env bash
# Start-up with a full data folder, against a floor measured in the same run.
#
#   bench/startup.sh                 (BUILD=<build folder>, DATA=<generated folder>,
#                                     OLDER_DATA=<folder generated with --older-release>,
#                                     SMS_STORED=300000, SMS_DATA=<folder of bench/make_sms_folder>,
#                                     RUNS=5)
#
# Starts build/dist/LindroU /hidesplash and bench/startup_floor (a bare Qt dialog of the main
# window's size) alternately, RUNS times each, on a private Xvfb, in three situations:
# - a later start: a generated data folder (10,000 cards, 100,000 call-log entries, ...) on which
#   the program has started once before, started again in place (a normal day);
# - the first start after an upgrade: a fresh copy of a folder as an older release left it, whose
#   SMS bodies are rewritten with the cards' names (a slice at a time while the program answers)
#   and whose stamps are missing;
# - a start with an empty data folder (its resident memory only: what the program costs by itself);
# - a later start on a folder of SMS_STORED (300,000) stored messages (bench/make_sms_folder, as a
#   flood of received messages leaves it), on which the program has started once before (that first
#   start is timed and shown, not counted).
# Ready: the program prints the value of LINDRO_READY_MARK as a line once its window is on screen
# and its start-up's queued work is done; the time from exec to that line is measured. The
# resident memory of the later start and of the start with an empty folder is read 5 s later.
# Prints the medians, the ratios and, last, "RESULT <figure> <measured> <goal>" lines for
# bench/report.sh.
# Goals: a later start at most 4 times the floor's time to ready, the first start after an upgrade
# at most 20 times, resident memory at most 2.1 times with the full folder and 1.8 times with an
# empty one; the later start with the stored messages at most 2 times the full folder's later start
# (the messages' store costs a start little however many messages it holds).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_init
RUNS=${RUNS:-5}
SETTLE=${SETTLE:-5}
SMS_STORED=${SMS_STORED:-300000}
need "$BUILD/dist/LindroU" "$BUILD/bench/startup_floor" "$BUILD/bench/make_data_folder" "$BUILD/bench/make_sms_folder"
start_xvfb
data=$(data_folder)
older=$(older_data_folder)
MARK=LINDRO-BENCH-READY

# One start of the floor or the program in the folders under $2, whose data folder $3 (when given)
# is copied in first; sets MS (to ready) and KB (resident memory $SETTLE s later, when $4 is "rss").
measure() {
  local kind=$1 run=$2 copy=${3:-} memory=${4:-rss}
  if [[ ! -d $run ]]; then
    private_folders "$run" "$copy"
    # The copy reaches the disk before the start, as a user's data has long done.
    [[ -z $copy ]] || sync -f "$run/data"
  fi
  local -a command
  if [[ $kind == program ]]; then command=("$BUILD/dist/LindroU" /hidesplash); else command=("$BUILD/bench/startup_floor"); fi
  # An earlier start's output must not count as this one's.
  rm -f "$run/out" "$run/err"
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
  local rss=0
  if [[ $memory == rss ]]; then
    sleep "$SETTLE"
    rss=$(rss_kb "$pid")
  fi
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  BENCH_PIDS=
  MS=$ready KB=$rss
}

# The later starts share one folder, on which the program has started once already.
later=$SCRATCH/later
measure program "$later" "$data" none
echo "first start on the generated folder (not counted): ${MS} ms"

# So do those with the stored messages; their folder is written in place (hundreds of thousands of
# files are not copied).
sms_later=$SCRATCH/sms-later
if [[ -n ${SMS_DATA:-} ]]; then
  measure program "$sms_later" "$SMS_DATA" none
else
  mkdir -p "$sms_later"
  LINDRO_DATA_DIR=$sms_later/data "$BUILD/bench/make_sms_folder" --stored "$SMS_STORED" >"$SCRATCH/sms-later.log" ||
    { cat "$SCRATCH/sms-later.log" >&2; exit 2; }
  private_folders "$sms_later"
  sync -f "$sms_later/data"
  measure program "$sms_later" "" none
fi
echo "first start on $SMS_STORED stored messages (not counted): ${MS} ms"

floor_ms=() floor_kb=() program_ms=() program_kb=() upgrade_ms=() empty_kb=() sms_ms=() sms_kb=()
for ((i = 1; i <= RUNS; ++i)); do
  measure floor "$SCRATCH/floor-$i"
  rm -rf "$SCRATCH/floor-$i"
  floor_ms+=("$MS") floor_kb+=("$KB")
  measure program "$later"
  program_ms+=("$MS") program_kb+=("$KB")
  measure program "$SCRATCH/upgrade-$i" "$older" none
  rm -rf "$SCRATCH/upgrade-$i"
  upgrade_ms+=("$MS")
  measure program "$SCRATCH/empty-$i"
  rm -rf "$SCRATCH/empty-$i"
  empty_kb+=("$KB")
  empty_run="empty folder ${MS} ms ${KB} kB"
  measure program "$sms_later"
  sms_ms+=("$MS") sms_kb+=("$KB")
  echo "run $i: floor ${floor_ms[-1]} ms ${floor_kb[-1]} kB, later start ${program_ms[-1]} ms ${program_kb[-1]} kB," \
       "first start after an upgrade ${upgrade_ms[-1]} ms, $empty_run," \
       "later start with $SMS_STORED messages ${MS} ms ${KB} kB"
done

fm=$(median "${floor_ms[@]}") fk=$(median "${floor_kb[@]}")
pm=$(median "${program_ms[@]}") pk=$(median "${program_kb[@]}")
um=$(median "${upgrade_ms[@]}") ek=$(median "${empty_kb[@]}")
sm=$(median "${sms_ms[@]}") sk=$(median "${sms_kb[@]}")
ratio() { awk -v p="$1" -v f="$2" 'BEGIN { printf "%.2f", p / f }'; }
time_ratio=$(ratio "$pm" "$fm") rss_ratio=$(ratio "$pk" "$fk") upgrade_ratio=$(ratio "$um" "$fm") empty_ratio=$(ratio "$ek" "$fk")
sms_ratio=$(ratio "$sm" "$pm")
printf '%-30s %12s %12s %8s %6s\n' "median of $RUNS" floor program ratio goal
printf '%-30s %9s ms %9s ms %8s %6s  %s\n' "later start: time to ready" "$fm" "$pm" "$time_ratio" 4 "$(held "$time_ratio" 4)"
printf '%-30s %9s kB %9s kB %8s %6s  %s\n' "later start: resident memory" "$fk" "$pk" "$rss_ratio" 2.1 "$(held "$rss_ratio" 2.1)"
printf '%-30s %9s ms %9s ms %8s %6s  %s\n' "first start after an upgrade" "$fm" "$um" "$upgrade_ratio" 20 \
       "$(held "$upgrade_ratio" 20)"
printf '%-30s %9s kB %9s kB %8s %6s  %s\n' "empty folder: resident memory" "$fk" "$ek" "$empty_ratio" 1.8 \
       "$(held "$empty_ratio" 1.8)"
printf '%-30s %12s %12s %8s %6s\n' "" "full folder" "messages" ratio goal
printf '%-30s %9s ms %9s ms %8s %6s  %s\n' "later start, $SMS_STORED messages" "$pm" "$sm" "$sms_ratio" 2 \
       "$(held "$sms_ratio" 2)"
printf '%-30s %9s kB %9s kB\n' "  its resident memory" "$pk" "$sk"
echo "RESULT start-up-time-ratio $time_ratio 4"
echo "RESULT start-up-rss-ratio $rss_ratio 2.1"
echo "RESULT first-start-after-an-upgrade-time-ratio $upgrade_ratio 20"
echo "RESULT empty-folder-rss-ratio $empty_ratio 1.8"
echo "RESULT later-start-with-$SMS_STORED-sms-to-full-folder-ratio $sms_ratio 2"
echo "RESULT later-start-with-$SMS_STORED-sms-rss-kB $sk -"
