# Shared by the release runs of the real game: the Xvfb harness of the
# end-to-end tests plus the way from the Options dialog into a game.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export SKIRMORA_GAME="${SKIRMORA_GAME:-$root/build/game/skirmora}"
source "$root/tests/e2e/lib.sh"

# From the Options dialog into a game of $1 ships (2 to 4): the "Hot seat
# mode" page, the ship count stepped on from "2" with the mouse wheel, START.
release_enter_game() {
  local ships="${1:-2}" i
  e2e_options_origin
  e2e_click_options 80 91  # "Hot seat mode"
  xdotool mousemove $((E2E_OX + 140)) $((E2E_OY + 151))  # the ship count
  for ((i = 2; i < ships; i++)); do
    xdotool click 5
    sleep 0.2
  done
  e2e_click_options 384 260  # "START !!!"
  e2e_wait_game_window 20
}

# The game's own process: the harness starts it from a subshell.
release_game_pid() {
  local child
  child=$(pgrep -P "$E2E_GAME_PID" -x skirmora | head -n1 || true)
  echo "${child:-$E2E_GAME_PID}"
}

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
