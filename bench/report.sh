#!/usr/bin/env bash
# Every measured goal in one table: the Google Benchmark programs of bench/, then start-up
# (bench/startup.sh), what the idle program writes (bench/idle.sh), the soak (bench/soak.sh) and
# the SMS intake (bench/sms_intake.sh).
#
#   cmake -S . -B build -G Ninja -DLINDRO_BUILD_BENCH=ON && cmake --build build -j4
#   bench/report.sh                  (BUILD=<build folder>; CALLS=<soak calls, 1000>;
#                                     ONLY="bench startup idle soak sms" to run a part)
#
# Times of the benchmark programs are absolute and mean little on a loaded machine; start-up is a
# ratio against a floor measured in the same run, the soak is counts.
set -uo pipefail
BENCH_DIR=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${BUILD:-$BENCH_DIR/../build}" && pwd)
export BUILD
ONLY=${ONLY:-bench startup idle soak sms}
out=$(mktemp -d "${TMPDIR:-/tmp}/lindro-report.XXXXXX")
trap 'rm -rf "$out"' EXIT
rows=$out/rows

# Goals of the benchmark programs in milliseconds (their sources say why); others are shown only.
# "name:counter goal" holds a counter of the benchmark to the goal instead of its time.
goals='
BM_JoinByFrames60Minutes 300
BM_JoinByDecoding10Minutes 1500
BM_SelectCategory 20
BM_RefreshOnSignal 20
BM_ReadCallLog 100
BM_Search 100
BM_CallerIdToPopupPainted:p99 50
BM_IndexProbe:us_per_lookup 2
BM_FindByNumber:us_per_lookup 2
BM_Load210 30
BM_LoadGeneratedCards 30
BM_LoadGeneratedCards:bytes_per_card 300
BM_SlowestHostilePage 250
'
# Programs whose every goal must hold in each of three runs: each run is a row of its own.
three_runs=" card_store_bench "

if [[ " $ONLY " == *" bench "* ]]; then
  for program in number_location_bench enhanced_list_bench audio_join_bench call_log_bench card_store_bench \
                 incoming_popup_bench call_history_bench html_bound_bench; do
    if [[ ! -x $BUILD/bench/$program ]]; then
      echo "$program - not-built -" >>"$rows"
      continue
    fi
    echo "running $program" >&2
    repetitions=()
    [[ $three_runs == *" $program "* ]] && repetitions=(--benchmark_repetitions=3)
    QT_QPA_PLATFORM=offscreen "$BUILD/bench/$program" --benchmark_format=json "${repetitions[@]}" \
      >"$out/$program.json" 2>"$out/$program.err" ||
      { echo "$program - failed -" >>"$rows"; continue; }
    GOALS=$goals python3 - "$out/$program.json" >>"$rows" <<'PY'
import json, os, sys
goals = {}
for line in os.environ["GOALS"].split("\n"):
    if line.strip():
        name, value = line.split()
        goals[name] = float(value)
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
def row(figure, goal, measured):
    print(figure.replace(" ", "_"), "%.1f" % goal if goal is not None else "-", "%.2f" % measured,
          ("held" if measured <= goal else "MISSED") if goal is not None else "-")

for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    name = b["name"]
    base = name.split("/")[0]
    ms = b["real_time"] * scale[b.get("time_unit", "ns")]
    goal = goals.get(base)
    if goal is None:
        goal = goals.get(base.split("/")[0])
    figure, measured = name + " (ms)", ms
    if base + ":p99" in goals and "p99_ms" in b:
        figure, measured, goal = base + " p99 (ms)", b["p99_ms"], goals[base + ":p99"]
    if goal is None and base.startswith("BM_Search"):
        goal = goals["BM_Search"]
    if goal is not None or not any(key.startswith(base + ":") for key in goals):
        row(figure, goal, measured)
    for key, counter_goal in goals.items():
        counter = key[len(base) + 1:] if key.startswith(base + ":") else None
        if counter and counter != "p99":
            if counter in b:
                row("%s %s" % (name, counter), counter_goal, b[counter])
            else:
                print("%s_%s" % (name, counter), "%.1f" % counter_goal, "-", "MISSED")
PY
  done
fi

script_rows() {
  local name=$1
  shift
  echo "running $name" >&2
  if "$BENCH_DIR/$name" >"$out/$name.log" 2>&1; then :; else echo "$name - failed - (see below)" >>"$rows"; fi
  # A figure without a goal ("-") is shown only; one that could not be measured misses its goal.
  grep '^RESULT ' "$out/$name.log" | while read -r _ figure measured goal; do
    if [[ $goal == - ]]; then
      verdict=-
    elif [[ ! $measured =~ ^-?[0-9]+([.][0-9]+)?$ ]]; then
      verdict=MISSED
    else
      verdict=$(awk -v m="$measured" -v g="$goal" 'BEGIN { print (m + 0 <= g + 0) ? "held" : "MISSED" }')
    fi
    echo "$figure $goal $measured $verdict"
  done >>"$rows"
}
[[ " $ONLY " == *" startup "* ]] && script_rows startup.sh
[[ " $ONLY " == *" idle "* ]] && script_rows idle.sh
[[ " $ONLY " == *" soak "* ]] && script_rows soak.sh
[[ " $ONLY " == *" sms "* ]] && script_rows sms_intake.sh

printf '%-48s %10s %12s  %s\n' figure goal measured held
while read -r figure goal measured verdict; do
  printf '%-48s %10s %12s  %s\n' "${figure//_/ }" "$goal" "$measured" "$verdict"
done <"$rows"
for log in "$out"/*.sh.log; do
  [[ -e $log ]] || continue
  echo
  echo "== $(basename "$log" .log)"
  grep -v '^RESULT ' "$log"
done
