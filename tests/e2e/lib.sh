# Shared helpers for the end-to-end tests: a private X server, real key
# presses, screenshots and pixel reads. Source it from a test script.
#   SKIRMORA_GAME   the game binary (CTest passes it)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/skirmora-e2e.XXXXXX")
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export SKIRMORA_NO_MESSAGE_BOX=1
E2E_PIDS=()

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]:-}"; do
    [ -n "$pid" ] && xvfb_own_child "$pid" || continue
    pkill -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${XVFB_PID:-}" ] && ! xvfb_alive; then
    echo "  (the X server has gone: $(tail -n3 "$E2E_TMP/xvfb.log"))" >&2
  fi
  exit 1
}

# A screen the size of the game's picture, so screenshots map 1:1 to game pixels.
e2e_start_xvfb() {
  xvfb_start "$E2E_TMP" "${1:-1024x768x24}" 2>"$E2E_TMP/xvfb.err" || e2e_fail "$(cat "$E2E_TMP/xvfb.err")"
  E2E_PIDS+=("$XVFB_PID")
}

# Starts the game in the background. E2E_GAME_PID is a small wrapper that
# ends with the game's exit code and also keeps it in a file, so the code can
# be read from any subshell, e.g. rc=$(e2e_wait_exit); e2e_game_pid gives the
# game's own process.
e2e_launch() {
  rm -f "$E2E_TMP/game.rc"
  (
    rc=0
    "$SKIRMORA_GAME" "$@" >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" || rc=$?
    echo "$rc" >"$E2E_TMP/game.rc"
    exit "$rc"
  ) &
  E2E_GAME_PID=$!
  E2E_PIDS+=("$E2E_GAME_PID")
}

e2e_game_pid() { pgrep -P "$E2E_GAME_PID" | head -n1; }

# Gets from a started program into a running game the way a player does:
# the Options dialog's "Hot seat mode" page, then "START !!!". The delay lets
# the first frames show.
e2e_enter_game() {
  e2e_options_origin
  e2e_click_options 80 91    # "Hot seat mode"
  e2e_click_options 384 260  # "START !!!"
  e2e_wait_game_window 20
  sleep "${1:-1.5}"
}

# The id of the first visible window whose title matches, waiting for it.
e2e_wait_named() {
  local name="$1" timeout="${2:-10}" i win
  for i in $(seq $((timeout * 10))); do
    win=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n1 || true)
    if [ -n "$win" ]; then
      echo "$win"
      return 0
    fi
    e2e_game_alive || e2e_fail "the program ended early: $(cat "$E2E_TMP/game.err")"
    sleep 0.1
  done
  e2e_fail "no window named $name after ${timeout}s"
}

# Sets E2E_OX, E2E_OY to the Options dialog's top-left corner on the screen.
e2e_options_origin() {
  local win X Y WIDTH HEIGHT SCREEN WINDOW
  win=$(e2e_wait_named '^Skirmora options$' 20)
  eval "$(xdotool getwindowgeometry --shell "$win")"
  E2E_OX=$X
  E2E_OY=$Y
}

# Clicks at (x, y) of the Options dialog.
e2e_click_options() {
  xdotool mousemove $((E2E_OX + $1)) $((E2E_OY + $2)) click 1
  sleep 0.3
}

# The full-screen game window (xdotool cannot match its UTF-8 title).
e2e_wait_game_window() {
  local timeout="${1:-10}" i
  for i in $(seq $((timeout * 10))); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Skirmora": ("skirmora" "skirmora")  [0-9]*x[0-9]*+0+0'; then
      return 0
    fi
    e2e_game_alive || e2e_fail "the game ended early: $(cat "$E2E_TMP/game.err")"
    sleep 0.1
  done
  e2e_fail "no game window after ${timeout}s"
}

e2e_game_alive() { [ ! -s "$E2E_TMP/game.rc" ]; }

# Waits for the game to end; prints its exit code (128 + n for signal n).
e2e_wait_exit() {
  local timeout="${1:-10}" i
  for i in $(seq $((timeout * 10))); do
    if ! e2e_game_alive; then
      cat "$E2E_TMP/game.rc"
      return 0
    fi
    sleep 0.1
  done
  e2e_fail "the game did not end within ${timeout}s"
}

# Raw X key codes (Linux input code + 8) so no modifier is added; a polled
# keyboard needs the key held for a few frames. xdotool reads a one-digit
# number as the digit's key, so Escape (code 9) goes by its name.
e2e_xkey() { if [ "$1" = 9 ]; then echo Escape; else echo "$1"; fi; }
e2e_key_down() { xdotool keydown "$(e2e_xkey "$1")"; }
e2e_key_up() { xdotool keyup "$(e2e_xkey "$1")"; }
e2e_key_hold() {
  e2e_key_down "$1"
  sleep "${2:-0.2}"
  e2e_key_up "$1"
}

# import sees windows nested inside others, which xwd -root shows black on Xvfb.
e2e_screenshot() { import -window root "$1"; }

# "R G B" (0..255) of one pixel of a screenshot.
e2e_pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

# Mean brightness 0..1 of a screenshot.
e2e_mean() { convert "$1" -colorspace Gray -format "%[fx:mean]" info:; }
