#!/usr/bin/env bash
# Runs every fuzz target for a while on its seed corpus and fails on the
# first crash, leak or sanitizer report.
#   run.sh BUILD_DIR SECONDS [TARGET...]
# New inputs go to BUILD_DIR/fuzz/corpus/TARGET (the seeds in the source tree
# stay as they are); a crashing input is kept as BUILD_DIR/fuzz/crash-TARGET-*.
set -euo pipefail
build=$(cd "$1" && pwd) seconds=$2
shift 2
seeds=$(cd "$(dirname "$0")/corpus" && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(bitmap wave midi soundfont scenario recording net meet pads settings)

status=0
for t in "${targets[@]}"; do
  corpus="$build/fuzz/corpus/$t"
  mkdir -p "$corpus"
  log="$build/fuzz/$t.log"
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/fuzz/crash-$t-" -print_final_stats=1 \
       "$corpus" "$seeds/$t" >"$log" 2>&1; then
    runs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
    echo "fuzz $t: ${seconds}s, ${runs:-?} runs, no crash"
  else
    echo "fuzz $t: FAILED (log $log)" >&2
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -10 >&2 || true
    status=1
  fi
done
exit $status
