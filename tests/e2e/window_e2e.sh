#!/usr/bin/env bash
# The game in a window (--window) on a 2200×1700 screen: the window opens at
# twice the picture, and the picture follows its size, by the largest whole
# factor with black bars, shrunk only below the picture's own size. Left
# Alt+Enter switches to full screen and back at once, and the Enter of it
# never reaches the ships: Left Alt+NumPad Enter, ship 1's Fire1, fires
# nothing, while NumPad Enter alone does.
source "$(dirname "$0")/lib.sh"

LEFT_ALT=64 RETURN=36 NUMPAD_ENTER=104  # raw X key codes

# The game window's geometry on the screen: sets GX, GY, GW, GH.
game_geometry() {
  local g
  g=$(xwininfo -root -tree 2>/dev/null | awk '/"Skirmora": \("skirmora" "skirmora"\)/ {print $5; exit}')
  [[ "$g" =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || return 1
  GW=${BASH_REMATCH[1]} GH=${BASH_REMATCH[2]} GX=${BASH_REMATCH[3]} GY=${BASH_REMATCH[4]}
}
game_window() { xwininfo -root -tree | awk '/"Skirmora": \("skirmora" "skirmora"\)/ {print $1; exit}'; }
game_at() { game_geometry && [ "$GW"x"$GH"+"$GX"+"$GY" = "$1" ]; }
wait_game_at() {
  game_at "$1" && return 0
  (e2e_wait_for "${2:-10}" "the game window at $1" game_at "$1") ||
    e2e_fail "the game window is at ${GW:-?}x${GH:-?}+${GX:-?}+${GY:-?}, not $1"
  game_geometry
}

# The largest value of any pixel in the w×h box at (x, y) of the last
# screenshot, 0 when the box is all black. bar_black X Y W H
bar_black() {
  [ "$3" -gt 0 ] && [ "$4" -gt 0 ] || return 0
  e2e_crop "$E2E_TMP/shot.png" "$1" "$2" "$3" "$4" "$E2E_TMP/bar.png"
  [ "$(convert "$E2E_TMP/bar.png" -format '%[fx:maxima]' info:)" = 0 ]
}

# Whether the screen shows the game's picture enlarged `factor` times at
# (x, y) of the screen, black around it in the window: every game pixel a
# factor × factor square, and the picture the game's (its background where
# no ship starts). Leaves the picture at its own size in $E2E_TMP/small.png.
# shows_whole FACTOR X Y
shows_whole() {
  local w=$((1024 * $1)) h=$((768 * $1))
  enlarged_whole "$@" || return 1
  [ "$(e2e_box_diff "$E2E_TMP/small.png" "$E2E_TMP/background.png" 262 334 500 100)" = 0 ] || return 1
  game_bars_black "$2" "$3" "$w" "$h"
}
# Only the squares, whatever the picture shows.
enlarged_whole() {
  local w=$((1024 * $1)) h=$((768 * $1))
  e2e_screenshot "$E2E_TMP/shot.png"
  e2e_crop "$E2E_TMP/shot.png" "$2" "$3" "$w" "$h" "$E2E_TMP/picture.png"
  convert "$E2E_TMP/picture.png" -sample 1024x768! "$E2E_TMP/small.png"
  convert "$E2E_TMP/small.png" -sample "${w}x${h}!" "$E2E_TMP/again.png"
  [ "$(compare -metric AE "$E2E_TMP/picture.png" "$E2E_TMP/again.png" null: 2>&1 || true)" = 0 ]
}

# Whether the game window is black outside the picture's w×h box at (x, y).
game_bars_black() {
  local x="$1" y="$2" w="$3" h="$4"
  bar_black "$GX" "$GY" "$GW" $((y - GY)) &&
    bar_black "$GX" $((y + h)) "$GW" $((GY + GH - y - h)) &&
    bar_black "$GX" "$y" $((x - GX)) "$h" &&
    bar_black $((x + w)) "$y" $((GX + GW - x - w)) "$h"
}

# Whether the screen shows the picture shrunk, with linear filtering, into
# the w×h box at (x, y): near the game's background filtered down the same
# way there, black around it.
shows_shrunk() {
  local x="$1" y="$2" w="$3" h="$4" error
  e2e_screenshot "$E2E_TMP/shot.png"
  game_bars_black "$x" "$y" "$w" "$h" || return 1
  e2e_crop "$E2E_TMP/shot.png" "$x" "$y" "$w" "$h" "$E2E_TMP/picture.png"
  convert "$E2E_TMP/background.png" -filter Triangle -resize "${w}x${h}!" "$E2E_TMP/shrunk.png"
  local bx=$((262 * w / 1024)) by=$((334 * h / 768)) bw=$((500 * w / 1024)) bh=$((100 * h / 768))
  e2e_crop "$E2E_TMP/picture.png" "$bx" "$by" "$bw" "$bh" "$E2E_TMP/got.png"
  e2e_crop "$E2E_TMP/shrunk.png" "$bx" "$by" "$bw" "$bh" "$E2E_TMP/want.png"
  error=$(compare -metric RMSE "$E2E_TMP/got.png" "$E2E_TMP/want.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
  SHRUNK_ERROR=$error
  awk -v e="$error" 'BEGIN { exit !(e < 0.03) }'
}

# Whether the whole picture, at its own size, is as in picture $1 but for
# the frame-rate counter in the bottom-left corner.
same_play() {
  convert "$1" -fill black -draw "rectangle 0 730 200 767" "$E2E_TMP/a.png"
  convert "$E2E_TMP/small.png" -fill black -draw "rectangle 0 730 200 767" "$E2E_TMP/b.png"
  [ "$(compare -metric AE "$E2E_TMP/a.png" "$E2E_TMP/b.png" null: 2>&1 || true)" = 0 ]
}

e2e_start_xvfb 2200x1700x24
e2e_no_key_repeat
e2e_launch --window
e2e_options_origin
e2e_click_options 80 91    # "Hot seat mode"
e2e_click_options 384 260  # "START !!!"
e2e_background >/dev/null

# Twice the picture fits the screen (with room for a title bar), three times not.
wait_game_at 2048x1536+76+82 20
e2e_wait_for 20 "the game's picture twice its size in the window" shows_whole 2 76 82
e2e_keep "$E2E_TMP/shot.png" window-2x.png
cp "$E2E_TMP/small.png" "$E2E_TMP/before.png"

# Left Alt+Enter: full screen, the picture stretched to the screen's width.
e2e_key_down "$LEFT_ALT"
e2e_key_down "$RETURN"
wait_game_at 2200x1700+0+0
e2e_key_up "$RETURN"
e2e_key_up "$LEFT_ALT"
full_screen() {
  e2e_screenshot "$E2E_TMP/shot.png"
  game_bars_black 0 25 2200 1650 && e2e_crop "$E2E_TMP/shot.png" 0 25 2200 1650 "$E2E_TMP/picture.png" &&
    awk -v m="$(e2e_mean "$E2E_TMP/picture.png")" 'BEGIN { exit !(m > 0.01) }'
}
e2e_wait_for 10 "the picture full screen, black above and below" full_screen
e2e_keep "$E2E_TMP/shot.png" full-screen.png

# Left Alt+NumPad Enter: the window back where it was; with NumPad Enter
# still held, ship 1 has fired nothing.
e2e_key_down "$LEFT_ALT"
e2e_key_down "$NUMPAD_ENTER"
wait_game_at 2048x1536+76+82
e2e_key_up "$LEFT_ALT"
sleep 0.5  # a shot every 10 frames while the key counted as held
e2e_wait_for 10 "the picture twice its size again" shows_whole 2 76 82
same_play "$E2E_TMP/before.png" || {
  e2e_keep "$E2E_TMP/shot.png" leaked.png
  e2e_fail "the picture changed while Left Alt+NumPad Enter was held: the Enter reached the game"
}
e2e_key_up "$NUMPAD_ENTER"
# NumPad Enter alone is ship 1's Fire1: a shot changes the picture, so the
# check above would have seen one.
fired() { enlarged_whole 2 76 82 && ! same_play "$E2E_TMP/before.png"; }
e2e_hold_until "$NUMPAD_ENTER" 10 "ship 1's shot on NumPad Enter" fired

# A window larger than twice the picture but not three times: twice, centred.
xdotool windowsize "$(game_window)" 2100 1600
wait_game_at 2100x1600+76+82
e2e_wait_for 10 "the picture twice its size, centred with bars" shows_whole 2 $((76 + 26)) $((82 + 32))
e2e_keep "$E2E_TMP/shot.png" window-2100x1600.png

# Smaller than the picture: shrunk to 800×600 between two bars.
xdotool windowsize "$(game_window)" 900 600
wait_game_at 900x600+76+82
e2e_wait_for 10 "the picture shrunk into 800x600 (error ${SHRUNK_ERROR:-?})" shows_shrunk $((76 + 50)) 82 800 600
e2e_keep "$E2E_TMP/shot.png" window-900x600.png

e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "exit code $rc: $(cat "$E2E_TMP/game.err")"
echo "window e2e: 2x at 2048x1536 and 2100x1600, shrunk at 900x600 (error $SHRUNK_ERROR)," \
  "Alt+Enter to full screen and back, no Enter reached the game; Escape ended it with 0"
