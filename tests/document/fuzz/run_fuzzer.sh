#!/usr/bin/env bash
# Runs a libFuzzer binary for a fixed number of inputs, starting from a seed
# corpus it must not write into; new inputs go to a scratch folder.
#   run_fuzzer.sh FUZZER SEED_DIR WORK_DIR RUNS
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 runs=$4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
exec "$fuzzer" -runs="$runs" -seed=1 -max_len=4096 -rss_limit_mb=1024 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
