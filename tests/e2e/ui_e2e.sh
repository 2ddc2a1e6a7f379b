#!/usr/bin/env bash
# The real program opens with the Options dialog. Through the dialogs alone:
# Escape ends the program; ship 2's Fire1 is rebound from Space to K with the
# key-capture dialog; START launches a game in which Space no longer fires
# and nothing but what a key does moves, while ship 1 turns under its own
# key, and K fires ship 2's laser. Pictures of every page, of the About
# dialog and of the capture dialog are kept in $SKIRMORA_E2E_SHOTS when it is
# set; each page's is taken once the page shows.
source "$(dirname "$0")/lib.sh"

SHOTS="${SKIRMORA_E2E_SHOTS:-$E2E_TMP/shots}"
mkdir -p "$SHOTS"

# X key codes (Linux input code + 8).
KEY_RETURN=36
KEY_DOWN=116
KEY_K=45
KEY_SPACE=65
KEY_NUMPAD4=83  # ship 1 turns left

ABOUT="^About 'Skirmora'\$"
CAPTURE='^Customize control$'
OPTIONS='^Skirmora options$'

screenshot() { e2e_screenshot "$1"; }

# The picture of one window once it is drawn; $E2E_TMP/screen.png is the
# screenshot it came from.
window_shot() {
  local win
  win=$(e2e_wait_named "$1")
  e2e_wait_painted "$win"
  cp "$E2E_TMP/still_box.png" "$2"
  cp "$E2E_TMP/still.png" "$E2E_TMP/screen.png"
}
# The Options dialog's picture once its page has changed from the last one.
page_shot() {
  cp "$E2E_TMP/screen.png" "$E2E_TMP/page_before.png"
  e2e_wait_page_unlike "$E2E_TMP/page_before.png" 10 "$2"
  window_shot "$OPTIONS" "$1"
}

differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

e2e_start_xvfb
e2e_no_key_repeat

# Escape in the Options dialog ends the program at once, with exit code 0.
e2e_launch
e2e_wait_focus "$(e2e_wait_named "$OPTIONS" 20)"
e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "Escape in the Options dialog ended the program with code $rc"

e2e_launch
e2e_options_origin
eval "$(xdotool getwindowgeometry --shell "$E2E_OPTIONS")"
[ "$WIDTH" = 449 ] && [ "$HEIGHT" = 321 ] || e2e_fail "the Options dialog is ${WIDTH}x${HEIGHT}, not 449x321"
window_shot "$OPTIONS" "$SHOTS/options-controls.png"

# The About dialog, and Enter back to the Options dialog.
e2e_click_options 56 300  # "About game..."
window_shot "$ABOUT" "$SHOTS/about.png"
e2e_wait_focus "$(e2e_wait_named "$ABOUT")"
e2e_hold_until "$KEY_RETURN" 10 "the About dialog to close on Enter" e2e_no_named "$ABOUT"
window_shot "$OPTIONS" "$E2E_TMP/controls.png"
cp "$E2E_TMP/screen.png" "$E2E_TMP/first-ship.png"

e2e_click_options 224 91  # "Multiplay game"
page_shot "$SHOTS/options-multiplay.png" "the Multiplay page"

# Ship 2's Fire1 (Space by default) becomes K: "Second Ship" from the ship
# selector's list, then the Fire1 row and the capture dialog.
e2e_click_options 368 91   # "Controls"
e2e_click_options 100 205  # the ship selector opens
e2e_wait_list
e2e_list_lit_is 4 0 || e2e_fail "the ship selector's list does not open on the first ship"
e2e_hold_until "$KEY_DOWN" 5 "Down to light the second ship" e2e_list_lit_is 4 1
e2e_close_list
# Every key of ship 2's differs from ship 1's.
e2e_wait_options_unlike "$E2E_TMP/first-ship.png" 192 112 240 160 10 "the second ship's keys"
cp "$E2E_TMP/still.png" "$E2E_TMP/second-ship.png"
e2e_click_options 300 121  # the Fire1 row
e2e_click_options 100 248  # "Customize selected control"
window_shot "$CAPTURE" "$SHOTS/capture.png"
e2e_wait_focus "$(e2e_wait_named "$CAPTURE")"
e2e_hold_until "$KEY_K" 5 "the capture dialog to take K and close" e2e_no_named "$CAPTURE"
rebound() {
  screenshot "$E2E_TMP/rebound.png"
  e2e_fire1_rebound "$E2E_TMP/second-ship.png" "$E2E_TMP/rebound.png"
}
e2e_wait_for 5 "the Fire1 row to show the new key" rebound
window_shot "$OPTIONS" "$SHOTS/options-controls-rebound.png"

# No frame-rate counter, so the picture stands still but for what the keys do.
e2e_click_options 80 91   # "Hot seat mode"
e2e_click_options 60 128  # "Show FPS" off
page_shot "$SHOTS/options-hotseat.png" "the Hot seat page"
e2e_click_options 384 260  # "START !!!"
e2e_wait_game_window 20
e2e_wait_game_picture
screenshot "$E2E_TMP/still1.png"

# Space held, and NumPad 4 with it, until ship 1 is seen turning: the game
# reads the keys and draws frames. Then nothing else has changed: no shot
# from Space, nothing moving by itself.
ship1=(128 128 45 45)
ship1_turned() {
  screenshot "$E2E_TMP/space.png"
  [ "$(e2e_box_diff "$E2E_TMP/still1.png" "$E2E_TMP/space.png" "${ship1[@]}")" -gt 20 ]
}
e2e_key_down "$KEY_SPACE"
e2e_hold_until "$KEY_NUMPAD4" 5 "ship 1 to turn on NumPad 4 (with Space down)" ship1_turned
e2e_key_up "$KEY_SPACE"
all=$(differing_pixels "$E2E_TMP/still1.png" "$E2E_TMP/space.png")
turned=$(e2e_box_diff "$E2E_TMP/still1.png" "$E2E_TMP/space.png" "${ship1[@]}")
[ "$all" = "$turned" ] ||
  e2e_fail "$((all - turned)) pixels changed away from ship 1 with only Space and NumPad 4 down (Space still fires?)"

# K fires ship 2's laser: the picture changes away from ship 1, now still.
e2e_wait_still "${ship1[@]}" 5 "ship 1 to stop turning"
cp "$E2E_TMP/still.png" "$E2E_TMP/turned.png"
k_fired() {
  screenshot "$E2E_TMP/fire.png"
  changed=$(differing_pixels "$E2E_TMP/turned.png" "$E2E_TMP/fire.png")
  [ "$changed" -gt 100 ]
}
e2e_hold_until "$KEY_K" 5 "ship 2's laser shots after K" k_fired
cp "$E2E_TMP/fire.png" "$SHOTS/game-fire.png"

e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "Escape in the game ended the program with code $rc"
echo "ok: Space did nothing while ship 1 turned ($turned pixels); K fired ($changed pixels changed); pictures in $SHOTS"
