#!/usr/bin/env bash
# The cost of a real frame of the real game: under a private X server two
# ships fly with both their fire keys held for DURATION seconds (default 30).
# Over that play, less its first WARMUP seconds (default 5), so that start-up
# and the first volleys are left out, it prints
#   - heap allocations per flip on the game's main thread, counted by
#     libskirmora_alloc_counter.so loaded with LD_PRELOAD;
#   - main-thread CPU time per flip, from /proc/<pid>/task/<pid>/stat;
#   - the whole game process's share of one core (all its threads);
# the flips come from the game's own flip log (SKIRMORA_FLIP_LOG). It is a
# measurement: it fails only if the game dies, exits badly or the window
# holds fewer than 1,000 flips.
#
#   bench/release/realframe.sh [game]     (default: build/game/skirmora)
#   DURATION=60 WARMUP=10 bench/release/realframe.sh
#   KEY_REPEAT=off bench/release/realframe.sh   (the X server's key repeat off)
#   ALLOC_COUNTER=<path of libskirmora_alloc_counter.so>, if not in the
#   game's build folder (bench/release/ beside game/).
export SKIRMORA_GAME="${1:-${SKIRMORA_GAME:-}}"
[ -n "$SKIRMORA_GAME" ] || unset SKIRMORA_GAME
DURATION=${DURATION:-30}
WARMUP=${WARMUP:-5}
KEY_REPEAT=${KEY_REPEAT:-on}
source "$(dirname "$0")/lib.sh"
[ -x "$SKIRMORA_GAME" ] || e2e_fail "no game at $SKIRMORA_GAME"
counter=${ALLOC_COUNTER:-$(dirname "$(dirname "$(readlink -f "$SKIRMORA_GAME")")")/bench/release/libskirmora_alloc_counter.so}
[ -r "$counter" ] || e2e_fail "no allocation counter at $counter (build the target skirmora_alloc_counter)"
[ "$DURATION" -gt "$WARMUP" ] || e2e_fail "DURATION ($DURATION) must be longer than WARMUP ($WARMUP)"

# Fire1 and Fire2 of ships 1 and 2 as raw X key codes (Linux input code + 8).
FIRE_KEYS=(104 86 65 54)

e2e_start_xvfb
# A held key repeats on a player's X server, and libxcb reads each X event
# into an allocation of its own: KEY_REPEAT=off leaves out those of the
# repeats, to show what the frame itself costs.
case "$KEY_REPEAT" in
  on) ;;
  off) xset r off || e2e_fail "xset could not turn key repeat off" ;;
  *) e2e_fail "KEY_REPEAT must be on or off, not $KEY_REPEAT" ;;
esac
export SKIRMORA_FLIP_LOG="$E2E_TMP/flips.log"
export SKIRMORA_ALLOC_LOG="$E2E_TMP/allocs.log"
# Only the game loads the counter, not the harness's own tools.
LD_PRELOAD="$counter${LD_PRELOAD:+:$LD_PRELOAD}" e2e_launch
release_enter_game 2
game_pid=$(release_game_pid)
grep -q libskirmora_alloc_counter "/proc/$game_pid/maps" || e2e_fail "the game did not load $counter"
grep -q "^start pid $game_pid " "$SKIRMORA_ALLOC_LOG" || e2e_fail "the allocation counter wrote no start line"

tick=$(getconf CLK_TCK)
# utime + stime in clock ticks of a /proc stat file; the fields after the
# command name, which may hold spaces, are counted from its closing bracket.
cpu_ticks() { sed 's/.*) //' "$1" | awk '{print $12 + $13}'; }

# One moment of play: the counter appends its line (with the steady-clock
# time the flip log also uses), and the CPU times are read at once.
samples=()
sample() {
  local before lines
  before=$(grep -c "^sample pid $game_pid " "$SKIRMORA_ALLOC_LOG" || true)
  kill -USR1 "$game_pid"
  main_cpu+=("$(cpu_ticks "/proc/$game_pid/task/$game_pid/stat")")
  proc_cpu+=("$(cpu_ticks "/proc/$game_pid/stat")")
  xvfb_cpu+=("$(cpu_ticks "/proc/$XVFB_PID/stat")")
  e2e_wait_for 5 "the allocation counter's sample" sample_written "$((before + 1))"
}
sample_written() { [ "$(grep -c "^sample pid $game_pid " "$SKIRMORA_ALLOC_LOG" || true)" -ge "$1" ]; }
main_cpu=()
proc_cpu=()
xvfb_cpu=()

xdotool keydown "${FIRE_KEYS[@]}"
play() {
  local until=$((SECONDS + $1))
  while [ "$SECONDS" -lt "$until" ]; do
    e2e_game_alive || e2e_fail "the game ended during play: $(cat "$E2E_TMP/game.err")"
    sleep 0.5
  done
}
play "$WARMUP"
sample
play $((DURATION - WARMUP))
e2e_game_alive || e2e_fail "the game ended during play: $(cat "$E2E_TMP/game.err")"
sample
e2e_screenshot "$E2E_TMP/end.png"
xdotool keyup "${FIRE_KEYS[@]}"
e2e_key_hold 9 0.3
rc=$(e2e_wait_exit 15)
[ "$rc" = 0 ] || e2e_fail "exit code $rc after the run: $(cat "$E2E_TMP/game.err")"
[ -s "$SKIRMORA_FLIP_LOG" ] || e2e_fail "the game wrote no flip log"

# A field of the n-th sample line: field N KEY
field() { grep "^sample pid $game_pid " "$SKIRMORA_ALLOC_LOG" | sed -n "${1}p" | awk -v k="$2" '{for (i = 1; i < NF; i++) if ($i == k) print $(i + 1)}'; }
t0=$(field 1 ns)
t1=$(field 2 ns)
flips=$(awk -v a="$t0" -v b="$t1" '/^[0-9]+$/ && $1 > a && $1 <= b {c++} END {print c + 0}' "$SKIRMORA_FLIP_LOG")
[ "$flips" -ge 1000 ] || e2e_fail "only $flips flips between the two samples; make DURATION longer"

seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", (b - a) / 1e9}')
per_flip() { awk -v d="$1" -v n="$flips" 'BEGIN {printf "%.3f", d / n}'; }
allocs=$(($(field 2 main) - $(field 1 main)))
kinds=""
for k in malloc calloc realloc aligned new; do
  kinds+="${kinds:+, }$k $(($(field 2 "main_$k") - $(field 1 "main_$k")))"
done
others=$(($(field 2 others) - $(field 1 others)))
main_ms=$(awk -v d="$((main_cpu[1] - main_cpu[0]))" -v t="$tick" -v n="$flips" 'BEGIN {printf "%.3f", d / t * 1000 / n}')
share() { awk -v d="$1" -v t="$tick" -v s="$seconds" 'BEGIN {printf "%.1f", d / t / s * 100}'; }

echo "realframe: 2 ships, both fire keys held for ${DURATION} s; measured over the last $seconds s," \
  "$flips flips ($(awk -v n="$flips" -v s="$seconds" 'BEGIN {printf "%.1f", n / s}') a second)," \
  "renderer ${SDL_RENDER_DRIVER:-default}, key repeat $KEY_REPEAT, game $SKIRMORA_GAME"
echo "  main-thread allocations per flip: $(per_flip "$allocs") ($allocs in all: $kinds)"
echo "  other threads' allocations per flip: $(per_flip "$others") ($others in all)"
echo "  main-thread CPU per flip: $main_ms ms ($((main_cpu[1] - main_cpu[0])) ticks of $((1000 / tick)) ms)"
echo "  game process: $(share $((proc_cpu[1] - proc_cpu[0]))) % of one core;" \
  "the X server beside it: $(share $((xvfb_cpu[1] - xvfb_cpu[0]))) %"
echo "  exit code $rc"
[ -n "${REALFRAME_KEEP:-}" ] && cp "$SKIRMORA_FLIP_LOG" "$SKIRMORA_ALLOC_LOG" "$E2E_TMP/end.png" "$REALFRAME_KEEP"/
exit 0
