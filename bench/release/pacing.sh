#!/usr/bin/env bash
# Frame pacing of the real game: under a private X server four ships are
# flown with random key presses for DURATION seconds (default 600). Checks
# that the game keeps running, that its resident memory stays flat (sampled
# every ~10 s), that the frame-rate counter reads 74 to 76 in every second and
# that 99 % of the intervals between flips are under 16 ms, and prints the
# figures. The flip times come from the game itself (SKIRMORA_FLIP_LOG); the
# counter's figures are worked out from them the way the game counts: the
# frames since the last refresh, refreshing once a second.
#
#   bench/release/pacing.sh [game]     (default: build/game/skirmora)
#   DURATION=60 bench/release/pacing.sh
export SKIRMORA_GAME="${1:-${SKIRMORA_GAME:-}}"
[ -n "$SKIRMORA_GAME" ] || unset SKIRMORA_GAME
DURATION=${DURATION:-600}
source "$(dirname "$0")/lib.sh"
[ -x "$SKIRMORA_GAME" ] || e2e_fail "no game at $SKIRMORA_GAME"

# The ships' default keys as raw X key codes (Linux input code + 8):
# Left Right Up Down Fire1 Fire2 HelpKey1 HelpKey2 of ships 1 to 4.
KEYS=(83 85 80 84 104 86 79 81
      38 40 25 39 65 54 24 26
      42 44 29 43 108 59 28 30
      46 48 33 47 62 105 32 34)

e2e_start_xvfb
export SKIRMORA_FLIP_LOG="$E2E_TMP/flips.log"
e2e_launch
release_enter_game 4
game_pid=$(release_game_pid)
sleep 1
e2e_screenshot "$E2E_TMP/start.png"

# Random presses and releases from a fixed seed, a few each second, at most
# eight keys held at once.
RANDOM=2024
declare -A held=()
samples=()
next_sample=$SECONDS
end=$((SECONDS + DURATION))
events=0
while [ "$SECONDS" -lt "$end" ]; do
  e2e_game_alive || e2e_fail "the game ended during play: $(cat "$E2E_TMP/game.err")"
  if [ "$SECONDS" -ge "$next_sample" ]; then
    samples+=("$(rss_kb "$game_pid")")
    next_sample=$((next_sample + 10))
  fi
  k=${KEYS[RANDOM % ${#KEYS[@]}]}
  if [ -n "${held[$k]:-}" ]; then
    xdotool keyup "$k"
    unset "held[$k]"
  elif [ "${#held[@]}" -ge 8 ]; then
    for h in "${!held[@]}"; do
      xdotool keyup "$h"
      unset "held[$h]"
      break
    done
  else
    xdotool keydown "$k"
    held[$k]=1
  fi
  events=$((events + 1))
  sleep "0.0$((RANDOM % 9 + 1))"
done
e2e_screenshot "$E2E_TMP/end.png"
samples+=("$(rss_kb "$game_pid")")
for h in "${!held[@]}"; do xdotool keyup "$h"; done
e2e_key_hold 9 0.3
rc=$(e2e_wait_exit 15)
[ "$rc" = 0 ] || e2e_fail "exit code $rc after the run: $(cat "$E2E_TMP/game.err")"
[ -s "$SKIRMORA_FLIP_LOG" ] || e2e_fail "the game wrote no flip log"

# Intervals between flips in ms, and the counter's readings.
awk '/^[0-9]+$/ { if (prev) printf "%.4f\n", ($1 - prev) / 1e6; prev = $1 }' "$SKIRMORA_FLIP_LOG" |
  sort -n >"$E2E_TMP/intervals"
awk '/^[0-9]+$/ {
       t = $1 / 1e9; counter++
       if (t >= due) { if (seen++) print counter; due = t + 1; counter = 0 }
     }' "$SKIRMORA_FLIP_LOG" >"$E2E_TMP/fps"

n=$(wc -l <"$E2E_TMP/intervals")
pct() { awk -v n="$n" -v p="$1" 'NR == (int(n * p) > 0 ? int(n * p) : 1) {print; exit}' "$E2E_TMP/intervals"; }
p50=$(pct 0.50)
p99=$(pct 0.99)
max=$(tail -n1 "$E2E_TMP/intervals")
over16=$(awk '$1 >= 16 {c++} END {print c + 0}' "$E2E_TMP/intervals")
fps_min=$(sort -n "$E2E_TMP/fps" | head -n1)
fps_max=$(sort -n "$E2E_TMP/fps" | tail -n1)
fps_n=$(wc -l <"$E2E_TMP/fps")
fps_off=$(awk '$1 < 74 || $1 > 76 {c++} END {print c + 0}' "$E2E_TMP/fps")
fps_hist=$(sort -n "$E2E_TMP/fps" | uniq -c | awk '{printf "%s%s×%s", sep, $2, $1; sep = ", "}')
rss_first=${samples[0]}
rss_last=${samples[${#samples[@]} - 1]}
rss_min=$(printf '%s\n' "${samples[@]}" | sort -n | head -n1)
rss_max=$(printf '%s\n' "${samples[@]}" | sort -n | tail -n1)
growth=$((rss_last - rss_first))

echo "pacing: ${DURATION} s of play, 4 ships, $events key events, $((n + 1)) flips," \
  "renderer ${SDL_RENDER_DRIVER:-default}"
echo "  flip interval: median $p50 ms, p99 $p99 ms, max $max ms, $over16 of $n at 16 ms or more"
echo "  counter: $fps_n readings, min $fps_min, max $fps_max, $fps_off outside 74..76 ($fps_hist)"
echo "  VmRSS: first $rss_first kB, last $rss_last kB, min $rss_min kB, max $rss_max kB, growth $growth kB" \
  "(${#samples[@]} samples)"
echo "  exit code $rc"
[ -n "${PACING_KEEP:-}" ] && cp "$SKIRMORA_FLIP_LOG" "$E2E_TMP/start.png" "$E2E_TMP/end.png" "$PACING_KEEP"/

ok=1
awk -v p="$p99" 'BEGIN { exit !(p < 16) }' || { echo "MISSED: p99 of the flip interval is $p99 ms"; ok=0; }
[ "$fps_off" = 0 ] || { echo "MISSED: $fps_off counter readings outside 74..76"; ok=0; }
[ "$growth" -lt 1024 ] || { echo "MISSED: resident memory grew by $growth kB"; ok=0; }
[ "$ok" = 1 ] && echo "pacing: all goals met"
[ "$ok" = 1 ]
