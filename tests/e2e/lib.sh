# Shared helpers for the end-to-end tests: a private X server, real key
# presses, screenshots and pixel reads, and bounded waits on what the game
# shows. Source it from a test script.
#   SKIRMORA_GAME   the game binary (CTest passes it)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/skirmora-e2e.XXXXXX")
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
# The program records every game it plays: into the test's own folder, never
# the home folder of whoever runs the tests.
export XDG_DATA_HOME="$E2E_TMP/data"
E2E_RECORDINGS="$XDG_DATA_HOME/skirmora/recordings"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export SKIRMORA_NO_MESSAGE_BOX=1
# The Options dialog keeps its choices in the settings file: a run of its own
# starts as on a first start, and the player's own file stays out of it.
export XDG_CONFIG_HOME="$E2E_TMP/config"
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

# A test holds a key until its effect shows, which on a busy machine can
# outlast the X server's repeat delay: a repeat would press it again (one
# more step down a list, or a Return meant for a list reaching the dialog).
e2e_no_key_repeat() { xset r off || e2e_fail "xset could not turn the X server's key repeat off"; }

# Runs a command until it succeeds, for at most `timeout` seconds and a
# bounded number of tries; fails naming `what` when it never does. A game
# that was running when the wait began and ends during it fails it at once.
# e2e_wait_for TIMEOUT WHAT COMMAND...
e2e_wait_for() {
  local timeout="$1" what="$2" i watch=0
  shift 2
  [ -n "${E2E_GAME_PID:-}" ] && e2e_game_alive && watch=1
  local deadline=$((${EPOCHREALTIME//[!0-9]/} + timeout * 1000000))
  for i in $(seq $((timeout * 20))); do
    "$@" && return 0
    if [ "$watch" = 1 ] && ! e2e_game_alive; then
      e2e_fail "the game ended while waiting for $what: $(cat "$E2E_TMP/game.err")"
    fi
    [ "${EPOCHREALTIME//[!0-9]/}" -lt "$deadline" ] || break
    sleep 0.05
  done
  e2e_fail "$what: not within ${timeout}s"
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

e2e_game_alive() { [ ! -s "$E2E_TMP/game.rc" ]; }

# Gets from a started program into a running game the way a player does:
# the Options dialog's "Hot seat mode" page, then "START !!!", and waits for
# the first frame.
e2e_enter_game() {
  e2e_options_origin
  e2e_click_options 80 91    # "Hot seat mode"
  e2e_click_options 384 260  # "START !!!"
  e2e_wait_game_window 20
  e2e_wait_game_picture
}

# The id of the first visible window whose title matches, waiting for it.
e2e_wait_named() {
  local name="$1" timeout="${2:-10}"
  e2e_wait_for "$timeout" "a window named $name" e2e_find_named "$name"
  echo "$E2E_FOUND"
}
e2e_find_named() {
  E2E_FOUND=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
  [ -n "$E2E_FOUND" ]
}

# Waits until no visible window's title matches.
e2e_wait_gone() {
  e2e_wait_for "${2:-10}" "the window $1 to close" e2e_no_named "$1"
}
e2e_no_named() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# Waits until the X keyboard focus is on the window, so keys reach it.
e2e_wait_focus() {
  e2e_wait_for "${2:-10}" "the keyboard focus on window $1" e2e_has_focus "$1"
}
e2e_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$1" ]; }

# Sets E2E_OPTIONS to the Options dialog's window and E2E_OX, E2E_OY to its
# top-left corner on the screen.
e2e_options_origin() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  E2E_OPTIONS=$(e2e_wait_named '^Skirmora options$' 20)
  eval "$(xdotool getwindowgeometry --shell "$E2E_OPTIONS")"
  E2E_OX=$X
  E2E_OY=$Y
}

# Clicks at (x, y) of the Options dialog once it holds the keyboard: it is up,
# no dialog of its own is in front of it, and keys typed next go to it. The
# X server hands the game its events in order, so whatever comes next through
# the server reaches the game after this click; a test that reads the screen
# waits there for what the click shows.
e2e_click_options() {
  e2e_wait_focus "$E2E_OPTIONS"
  xdotool mousemove $((E2E_OX + $1)) $((E2E_OY + $2)) click 1
}

# The open list of a choice box: a window of the game's that no window
# manager would handle, and not a tooltip. Sets E2E_LIST and waits until the
# list is drawn.
e2e_wait_list() {
  e2e_wait_for "${1:-10}" "a choice box's list to open" e2e_find_list
  e2e_wait_painted "$E2E_LIST"
}
e2e_find_list() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^skirmora$' 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && continue
    E2E_LIST=$w
    return 0
  done
  return 1
}
e2e_no_list() { ! e2e_find_list; }

# The entry lit in the open list of $1 entries, 0 the first: the list opens
# with the box's current entry lit, over the box, and the arrow keys move the
# light. Read from a column just inside the list's frame, where no text is
# drawn: the rows that are not in the column's commonest colour are the light.
e2e_list_lit() {
  local n="$1" X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$E2E_LIST")"
  e2e_screenshot "$E2E_TMP/list.png"
  convert "$E2E_TMP/list.png" -crop "1x$((HEIGHT - 2))+$((X + 3))+$((Y + 1))" +repage -depth 8 txt:- |
    awk -v n="$n" -v h=$((HEIGHT - 2)) '
      NR > 1 { colour[NR - 2] = $3; seen[$3]++ }
      END {
        for (c in seen) if (seen[c] > seen[common]) common = c
        for (r in colour) if (colour[r] != common) { sum += r; lit++ }
        print lit ? int((sum / lit + 0.5) * n / h) : -1
      }'
}
e2e_list_lit_is() { [ "$(e2e_list_lit "$1")" = "$2" ]; }

# Return takes the lit entry and closes the list.
e2e_close_list() { e2e_hold_until 36 5 "the list to close on Return" e2e_no_list; }

# The full-screen game window (xdotool cannot match its UTF-8 title).
e2e_wait_game_window() {
  e2e_wait_for "${1:-10}" "the game window" e2e_has_game_window
}
e2e_has_game_window() {
  xwininfo -root -tree 2>/dev/null | grep -q '"Skirmora": ("skirmora" "skirmora")  [0-9]*x[0-9]*+0+0'
}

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
# For the release runs in bench/, which time the game as a player drives it;
# a test holds a key until its effect shows instead.
e2e_key_hold() {
  e2e_key_down "$1"
  sleep "${2:-0.2}"
  e2e_key_up "$1"
}

# Holds a key down until a command sees its effect (a busy machine gives the
# game fewer frames in a fixed time). e2e_hold_until KEY TIMEOUT WHAT COMMAND...
e2e_hold_until() {
  local key="$1"
  shift
  e2e_key_down "$key"
  e2e_wait_for "$@"
  e2e_key_up "$key"
}

# Holds Escape until the started program has ended.
e2e_escape() { e2e_hold_until 9 "${1:-10}" "the program to end on Escape" e2e_game_ended; }
e2e_game_ended() { ! e2e_game_alive; }

# import sees windows nested inside others, which xwd -root shows black on Xvfb.
e2e_screenshot() { import -window root "$1"; }

# "R G B" (0..255) of one pixel of a screenshot.
e2e_pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:
}

# Mean brightness 0..1 of a screenshot.
e2e_mean() { convert "$1" -colorspace Gray -format "%[fx:mean]" info:; }

# The w×h box at (x, y) of a picture: e2e_crop SRC X Y W H DST
e2e_crop() { convert "$1" -crop "${4}x${5}+${2}+${3}" +repage "$6"; }

# How many pixels of the w×h box at (x, y) differ between two pictures.
e2e_box_diff() {
  local a="$E2E_TMP/box_a.png" b="$E2E_TMP/box_b.png"
  e2e_crop "$1" "$3" "$4" "$5" "$6" "$a"
  e2e_crop "$2" "$3" "$4" "$5" "$6" "$b"
  compare -metric AE "$a" "$b" null: 2>&1 || true
}

# The Data folder beside the game binary, and its background tiled over the
# whole screen from the top-left corner, as every frame starts.
e2e_data() { echo "$(dirname "$(readlink -f "$SKIRMORA_GAME")")/Data"; }

# With E2E_SCREENSHOT_DIR set, keeps a copy of picture $1 there as $2.
e2e_keep() { [ -n "${E2E_SCREENSHOT_DIR:-}" ] && mkdir -p "$E2E_SCREENSHOT_DIR" && cp "$1" "$E2E_SCREENSHOT_DIR/$2"; true; }

# Colours (#RRGGBB) of one row of $4 pixels of picture $1 from ($2, $3), one a line.
e2e_row() { convert "$1" -crop "${4}x1+${2}+${3}" +repage -depth 8 txt:- | awk 'NR > 1 {print $3}'; }

# The filled width of ship $2's health bar at ($3, $4) in picture $1: the last
# column, where the bar's frame lets the fill show, that holds the fill's colour.
# The bar's pictures come from $DATA if set, else from beside the game.
e2e_bar_width() {
  local data=${DATA:-$(e2e_data)}
  paste <(e2e_row "$1" "$3" $(($4 + 7)) 400) <(e2e_row "$data/Ships/Ship$2live.bmp" 0 7 400) \
    <(e2e_row "$data/Ships/ShipLiveAll.bmp" 0 7 400) |
    awk '$3 == "#FF00FF" && $1 == $2 {last = NR} END {print last + 0}'
}
# The width of a full health bar.
e2e_full_bar() {
  e2e_row "${DATA:-$(e2e_data)}/Ships/ShipLiveAll.bmp" 0 7 400 | awk '$1 == "#FF00FF" {last = NR} END {print last + 0}'
}
e2e_background() {
  local bg="$E2E_TMP/background.png"
  [ -s "$bg" ] ||
    convert "$(e2e_data)/Background.bmp" -write mpr:tile +delete -size 1024x768 tile:mpr:tile "$bg"
  echo "$bg"
}

# Waits for the first frame: the set-up shows its loading picture in the
# middle of the screen, a frame draws the background there (no ship starts
# in the middle). The screenshot is left in $E2E_TMP/frame.png.
e2e_wait_game_picture() {
  e2e_background >/dev/null
  e2e_wait_for "${1:-20}" "the game's first frame" e2e_game_picture_shown
}
e2e_game_picture_shown() {
  e2e_screenshot "$E2E_TMP/frame.png"
  [ "$(e2e_box_diff "$E2E_TMP/frame.png" "$E2E_TMP/background.png" 262 334 500 100)" = 0 ]
}

# Waits until two screenshots in a row agree in the w×h box at (x, y):
# nothing there moves any more. The last screenshot is left in
# $E2E_TMP/still.png. e2e_wait_still X Y W H TIMEOUT WHAT
e2e_wait_still() {
  rm -f "$E2E_TMP/still_prev.png"
  e2e_wait_for "$5" "$6" e2e_box_still "$1" "$2" "$3" "$4"
}
e2e_box_still() {
  e2e_screenshot "$E2E_TMP/still.png"
  e2e_crop "$E2E_TMP/still.png" "$1" "$2" "$3" "$4" "$E2E_TMP/still_box.png"
  if [ -f "$E2E_TMP/still_prev.png" ] &&
    [ "$(compare -metric AE "$E2E_TMP/still_prev.png" "$E2E_TMP/still_box.png" null: 2>&1 || true)" = 0 ]; then
    return 0
  fi
  mv "$E2E_TMP/still_box.png" "$E2E_TMP/still_prev.png"
  return 1
}

# Waits until a window is drawn: its picture is not one flat colour and two
# screenshots in a row agree. Leaves the screenshot in $E2E_TMP/still.png and
# the window's picture in $E2E_TMP/still_box.png.
e2e_wait_painted() {
  local win="$1" X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$win")"
  rm -f "$E2E_TMP/still_prev.png"
  e2e_wait_for "${2:-10}" "window $win to be drawn" e2e_window_drawn "$X" "$Y" "$WIDTH" "$HEIGHT"
}
e2e_window_drawn() {
  e2e_box_still "$@" && [ "$(convert "$E2E_TMP/still_box.png" -format %k info:)" -gt 1 ]
}

# Waits until the w×h box at (x, y) of the screen shows something else than
# in picture REF and stands still there. Leaves the screenshot in
# $E2E_TMP/still.png. e2e_wait_unlike REF X Y W H TIMEOUT WHAT
e2e_wait_unlike() {
  rm -f "$E2E_TMP/still_prev.png"
  e2e_wait_for "$6" "$7" e2e_box_unlike "$@"
}
e2e_box_unlike() {
  e2e_box_still "$2" "$3" "$4" "$5" && [ "$(e2e_box_diff "$1" "$E2E_TMP/still.png" "$2" "$3" "$4" "$5")" != 0 ]
}

# The same for a box of the Options dialog, at (x, y) from its corner.
e2e_wait_options_unlike() { e2e_wait_unlike "$1" $((E2E_OX + $2)) $((E2E_OY + $3)) "${@:4}"; }

# Waits until the Options dialog's page, below the tabs and above the buttons
# at the bottom (which a pointer passing over lights), shows something else
# than in screenshot $1: another page, or a choice made on it.
# e2e_wait_page_unlike SCREENSHOT [TIMEOUT [WHAT]]
e2e_wait_page_unlike() {
  e2e_wait_options_unlike "$1" 10 104 430 176 "${2:-10}" "${3:-the page of the Options dialog to change}"
}

# Whether the Options dialog's Fire1 row shows another key in screenshot $2
# than in $1, with the row not selected in either: its name as in $1, its
# key not.
e2e_fire1_rebound() {
  [ "$(e2e_box_diff "$1" "$2" $((E2E_OX + 190)) $((E2E_OY + 112)) 80 18)" = 0 ] &&
    [ "$(e2e_box_diff "$1" "$2" $((E2E_OX + 300)) $((E2E_OY + 112)) 125 18)" != 0 ]
}
