#!/usr/bin/env bash
# The game on Wayland, through SDL's and Qt's own Wayland backends, under
# weston's headless backend at a desktop scale of 2 (a 2200×1700-pixel
# screen of 1100×850 points). The Options dialog is driven from the
# keyboard; the game opens in a window of 1024×768 points, which is
# 2048×1536 pixels, and draws its picture into all of them: every game
# pixel a sharp 2×2 square (the compositor enlarging a 1024×768 picture
# itself would blend them). Left Alt+Enter goes full screen and back, and
# Escape ends the game with 0. Then the game started full screen, as it
# starts by default, fills the screen.
#
# Weston's headless backend has no keyboard, and without a seat SDL's
# Wayland driver does not even start: weston_keys.c, built here into a
# module of weston's, adds one that presses the keys written to a fifo.
source "$(dirname "$0")/lib.sh"
unset DISPLAY

for tool in weston weston-screenshooter weston-debug cc pkg-config; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is needed by this test"
done
pkg-config --exists libweston-10 || e2e_fail "libweston-10 (Debian: libweston-10-dev) is needed by this test"
cc -shared -fPIC -o "$E2E_TMP/weston_keys.so" "$(dirname "$0")/weston_keys.c" \
  $(pkg-config --cflags --libs libweston-10 wayland-server) 2>"$E2E_TMP/cc.log" ||
  e2e_fail "cannot build the keyboard module: $(cat "$E2E_TMP/cc.log")"

KEYS="$E2E_TMP/keys"
mkfifo "$KEYS"
# A flat background without a panel, so the game's window stands out.
cat >"$E2E_TMP/weston.ini" <<EOF
[shell]
background-color=0xff00ff00
panel-position=none
EOF
SKIRMORA_WESTON_KEYS="$KEYS" weston --backend=headless-backend.so --use-pixman --width=1100 --height=850 --scale=2 \
  --socket=skirmora-e2e --idle-time=0 --debug --config="$E2E_TMP/weston.ini" --modules="$E2E_TMP/weston_keys.so" \
  >"$E2E_TMP/weston.log" 2>&1 &
E2E_PIDS+=($!)
export WAYLAND_DISPLAY=skirmora-e2e
weston_up() { [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && grep -q "weston_keys: a keyboard" "$E2E_TMP/weston.log"; }
e2e_wait_for 10 "weston with its keyboard ($(tail -n3 "$E2E_TMP/weston.log" 2>/dev/null))" weston_up

LEFT_ALT=56 TAB=15 ENTER=28 NUMPAD_ENTER=96 ESCAPE=1  # Linux input codes
key_down() { echo "down $1" >"$KEYS"; }
key_up() { echo "up $1" >"$KEYS"; }
tap() {
  key_down "$1"
  sleep 0.1
  key_up "$1"
}

# The place, in points, of the toplevel window named $1, from weston's
# scene graph: sets VX, VY (its corner) and VW, VH; fails until it has a
# picture.
view_of() {
  local place
  place=$(weston-debug scene-graph 2>/dev/null | awk -v name="top-level window '$1' of skirmora" '
    index($0, name) { found = 1; next }
    found && /position:/ { gsub(/[(),>-]/, " "); print $2, $3, $4, $5; exit }
    found && /View [0-9]+ / { exit }')
  [ -n "$place" ] || return 1
  read -r VX VY x2 y2 <<<"$place"
  VW=$((x2 - VX)) VH=$((y2 - VY))
}
game_view_is() { view_of Skirmora && [ "${VW}x${VH}" = "$1" ] && { [ -z "${2:-}" ] || [ "$VX,$VY" = "$2" ]; }; }

screenshot() {
  rm -f "$E2E_TMP"/shots/wayland-screenshot-*.png
  mkdir -p "$E2E_TMP/shots"
  (cd "$E2E_TMP/shots" && weston-screenshooter) >/dev/null 2>&1 || return 1
  convert "$E2E_TMP"/shots/wayland-screenshot-*.png -alpha off "$E2E_TMP/shot.png"
}

# The game's picture at (x, y) pixels of the screen, `factor` times its size:
# every game pixel a square of that size, and the picture the game's.
shows_whole() {
  local f="$1" w=$((1024 * $1)) h=$((768 * $1))
  screenshot || return 1
  e2e_crop "$E2E_TMP/shot.png" "$2" "$3" "$w" "$h" "$E2E_TMP/picture.png"
  convert "$E2E_TMP/picture.png" -sample 1024x768! "$E2E_TMP/small.png"
  convert "$E2E_TMP/small.png" -sample "${w}x${h}!" "$E2E_TMP/again.png"
  [ "$(compare -metric AE "$E2E_TMP/picture.png" "$E2E_TMP/again.png" null: 2>&1 || true)" = 0 ] &&
    [ "$(e2e_box_diff "$E2E_TMP/small.png" "$E2E_TMP/background.png" 262 334 500 100)" = 0 ]
}
window_shows_whole() { view_of Skirmora && shows_whole 2 $((2 * VX)) $((2 * VY)); }

# Full screen: the picture stretched over the screen's 2200 pixels of width,
# 1650 high, black above and below.
black() {
  e2e_crop "$E2E_TMP/shot.png" "$@" "$E2E_TMP/bar.png"
  [ "$(convert "$E2E_TMP/bar.png" -format '%[fx:maxima]' info:)" = 0 ]
}
shows_full_screen() {
  screenshot && black 0 0 2200 25 && black 0 1675 2200 25 &&
    e2e_crop "$E2E_TMP/shot.png" 0 25 2200 1650 "$E2E_TMP/picture.png" &&
    awk -v m="$(e2e_mean "$E2E_TMP/picture.png")" 'BEGIN { exit !(m > 0.01) }'
}

# The whole picture as in picture $1, but for the frame-rate counter.
same_play() {
  convert "$1" -fill black -draw "rectangle 0 730 200 767" "$E2E_TMP/a.png"
  convert "$E2E_TMP/small.png" -fill black -draw "rectangle 0 730 200 767" "$E2E_TMP/b.png"
  [ "$(compare -metric AE "$E2E_TMP/a.png" "$E2E_TMP/b.png" null: 2>&1 || true)" = 0 ]
}

e2e_background >/dev/null
QT_QPA_PLATFORM=wayland SDL_VIDEODRIVER=wayland SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR=0 e2e_launch --window
e2e_wait_for 20 "the Options dialog" view_of "Skirmora options"
# The dialog has the keyboard with "About game..." focused: two Tabs leave
# the buttons, and Enter anywhere else presses START.
tap "$TAB"
tap "$TAB"
tap "$ENTER"
e2e_wait_for 20 "the game in a window of 1024x768 points" game_view_is 1024x768
e2e_wait_for 20 "the picture in the window's 2048x1536 pixels" window_shows_whole
e2e_keep "$E2E_TMP/shot.png" wayland-window.png
cp "$E2E_TMP/small.png" "$E2E_TMP/before.png"

key_down "$LEFT_ALT"
key_down "$ENTER"
e2e_wait_for 10 "the game full screen" game_view_is 1100x850 0,0
key_up "$ENTER"
key_up "$LEFT_ALT"
e2e_wait_for 10 "the picture full screen" shows_full_screen
e2e_keep "$E2E_TMP/shot.png" wayland-full-screen.png

# Back with NumPad Enter, ship 1's Fire1, held on: nothing fired.
key_down "$LEFT_ALT"
key_down "$NUMPAD_ENTER"
e2e_wait_for 10 "the game in its window again" game_view_is 1024x768
key_up "$LEFT_ALT"
sleep 0.5
e2e_wait_for 10 "the picture in the window again" window_shows_whole
same_play "$E2E_TMP/before.png" || e2e_fail "the picture changed while Left Alt+NumPad Enter was held"
key_up "$NUMPAD_ENTER"

escape_ends_game() {
  key_down "$ESCAPE"
  e2e_wait_for 10 "the game to end on Escape" e2e_game_ended
  key_up "$ESCAPE"
  rc=$(e2e_wait_exit 10)
  [ "$rc" = 0 ] || e2e_fail "exit code $rc: $(cat "$E2E_TMP/game.err")"
}
escape_ends_game

# Started as a player starts it, full screen from the first frame.
QT_QPA_PLATFORM=wayland SDL_VIDEODRIVER=wayland SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR=0 e2e_launch
e2e_wait_for 20 "the Options dialog" view_of "Skirmora options"
tap "$TAB"
tap "$TAB"
tap "$ENTER"
e2e_wait_for 20 "the game full screen" game_view_is 1100x850 0,0
e2e_wait_for 20 "the picture full screen" shows_full_screen
escape_ends_game
echo "wayland e2e: at scale 2 the window's 2048x1536 pixels hold the picture twice its size, sharp;" \
  "Alt+Enter went full screen and back, no Enter reached the game; a game started full screen" \
  "fills the screen; Escape ended both with 0"
