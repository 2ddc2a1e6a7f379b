#!/usr/bin/env bash
# Start-up time on two cores (taskset -c 0,1), one fresh process per run:
#  1. bench_startup with the real Data, the real sound and music layer on the
#     dummy audio driver: START to the first flip with InitDX's parts;
#  2. the real game under a private X server (also on the two cores): the
#     time from START (the game asking for its window) to the first flip,
#     from the game's flip log.
# Prints each run and the medians.
#
#   bench/release/startup.sh [build folder]    RUNS=7 (default)
build=$(cd "${1:-$(dirname "$0")/../../build}" && pwd)
export SKIRMORA_GAME="$build/game/skirmora"
RUNS=${RUNS:-7}
source "$(dirname "$0")/lib.sh"
export SDL_AUDIODRIVER=dummy

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "== bench_startup, headless display, real pictures, SDL2_mixer sound and music, $RUNS processes"
for ((r = 0; r < RUNS; r++)); do
  taskset -c 0,1 "$build/bench/release/bench_startup" --runs 1 --sdl-audio "$build/game" >"$E2E_TMP/run$r"
done
# Columns of a part: its name up to the first figure, then its unit (ms, or
# pf for page faults).
grep -E ' (ms|pf) +-?[0-9.]+ (ms|pf)$' "$E2E_TMP/run0" | sed -E 's/ +[0-9.-]+ (ms|pf).*//; s/^  //' | while IFS= read -r part; do
  unit=$(grep -F "  $part " "$E2E_TMP/run0" | awk '{print $NF}' | head -n1)
  values=$(for ((r = 0; r < RUNS; r++)); do
    grep -F "  $part " "$E2E_TMP/run$r" | awk '{print $(NF-3)}' | head -n1 || true
  done)
  printf '  %-32s median %8.2f %s   runs: %s\n' "$part" "$(median <<<"$values")" "$unit" "$(echo $values)"
done

echo "== the real game under Xvfb, 4 ships, $RUNS runs"
# This shell on the two cores, so the X server, the game and the key presses
# all share them.
taskset -pc 0,1 $$ >/dev/null
e2e_start_xvfb
firsts=()
for ((r = 0; r < RUNS; r++)); do
  export SKIRMORA_FLIP_LOG="$E2E_TMP/flips$r.log"
  e2e_launch
  release_enter_game 4
  sleep 1
  e2e_key_hold 9 0.3
  rc=$(e2e_wait_exit 15)
  [ "$rc" = 0 ] || e2e_fail "exit code $rc: $(cat "$E2E_TMP/game.err")"
  ms=$(awk '$1 == "window" {w = $2} /^[0-9]+$/ && !f {f = $1} END {printf "%.1f", (f - w) / 1e6}' "$SKIRMORA_FLIP_LOG")
  firsts+=("$ms")
done
printf '  START to the first flip: median %s ms   runs: %s\n' \
  "$(printf '%s\n' "${firsts[@]}" | median)" "${firsts[*]}"
