#!/usr/bin/env bash
# The fallback readers' mutation campaign: COUNT inputs (default 20000)
# derived from encoder-made fixtures, opened through the sandboxed helper in
# JOBS parallel runs of different seeds. Inputs on which the helper died of a
# signal land in OUTPUT (default tests/data/fallback_regressions/new) to be
# looked at and kept as regression inputs.
#   tools/fuzz_fallback.sh [BUILD_DIR] [COUNT] [JOBS] [OUTPUT]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/asan}
count=${2:-20000}
jobs=${3:-2}
output=${4:-$root/tests/data/fallback_regressions/new}
ninja -C "$build" fallback_fuzz
pids=()
for ((job = 0; job < jobs; ++job)); do
  "$build/tests/isolation/fallback_fuzz" $((count / jobs)) $((1000 + job)) "$output" > "$build/fallback_fuzz.$job.log" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
cat "$build"/fallback_fuzz.*.log
exit $status
