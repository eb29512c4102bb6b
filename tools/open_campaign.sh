#!/usr/bin/env bash
# The opening campaign (tests/isolation/open_campaign.cpp): COUNT mutated
# inputs (default 20000) through the program's open and paste commands, in
# JOBS parallel runs, with the program side built in BUILD_DIR (default
# build/asan: AddressSanitizer and UBSan). Each run goes in rounds of 1000
# inputs of its own seed; a round that ends early (the process crashed, or a
# sanitizer reported and stopped it) is counted, its input kept in OUTPUT
# (default build/asan/open_campaign) and the run goes on with the next round.
#   tools/open_campaign.sh [BUILD_DIR] [COUNT] [JOBS] [OUTPUT]
# Prints the summed figures: inputs, opens and pastes taken or refused,
# rounds that ended early (parent crashes or sanitizer stops), sanitizer
# reports, opens stopped at the wall limit (their inputs kept beside the
# rounds' logs) and opens over it.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/asan}
count=${2:-20000}
jobs=${3:-2}
output=${4:-$build/open_campaign}
round=1000
# Mutation seeds: a run with another BASE repeats none of these inputs.
base=${BASE:-1000}
ninja -C "$build" open_campaign dipbench-decode >/dev/null || exit 1
mkdir -p "$output"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The seed files, made once for all runs.
"$build/tests/isolation/open_campaign" 0 0 "$output/seed_run" "$output/seeds" > /dev/null 2>&1

run_job() {
  local job=$1 left=$(((count + jobs - 1 - $1) / jobs)) n=0
  local folder="$output/job$job"
  mkdir -p "$folder"
  while ((left > 0)); do
    local size=$((left < round ? left : round)) seed=$((base * (job + 1) + n))
    "$build/tests/isolation/open_campaign" "$size" "$seed" "$folder" "$output/seeds" \
      > "$folder/round$n.log" 2> "$folder/round$n.err"
    # A round without its last line ended early: the process crashed, or
    # a sanitizer reported and stopped it.
    if ! grep -q '^finished' "$folder/round$n.log"; then
      cp "$folder"/current.* "$output/parent_${seed}_$(basename "$folder"/current.*)" 2>/dev/null
    fi
    left=$((left - size))
    n=$((n + 1))
  done
}

pids=()
for ((job = 0; job < jobs; ++job)); do
  run_job "$job" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

# The last figures line of every round, summed.
awk '
  FNR == 1 && NR > 1 { end() }
  /^inputs / { last = $0 }
  /^finished/ { finished = 1 }
  function end(   f, i) {
    rounds++
    if (!finished) early++
    split(last, f, " ")
    for (i = 1; i <= 17; i += 2) if (f[i] != "seeds") t[f[i]] += f[i + 1]
    if (f[20] + 0 > longest) longest = f[20] + 0
    t["at-limit"] += f[26]
    last = ""; finished = 0
  }
  END {
    end()
    printf "rounds %d ended-early %d inputs %d opened %d open-refused %d pasted %d paste-refused %d blocks-pasted %d blocks-refused %d at-limit %d overruns %d longest %.3f s\n", rounds, early, t["inputs"], t["opened"], t["open-refused"], t["pasted"], t["paste-refused"], t["blocks-pasted"], t["blocks-refused"], t["at-limit"], t["overruns"], longest
  }' "$output"/job*/round*.log
echo "sanitizer-reports $(cat "$output"/job*/round*.err | grep -c 'ERROR: [A-Za-z]*Sanitizer\|runtime error:')"
