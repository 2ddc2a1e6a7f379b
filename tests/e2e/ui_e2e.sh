#!/usr/bin/env bash
# The real program opens with the Options dialog. Through the dialogs alone:
# Escape ends the program; ship 2's Fire1 is rebound from Space to K with the
# key-capture dialog; START launches a game in which K fires ship 2's laser
# and Space no longer does. Pictures of every page, of the About dialog and
# of the capture dialog are kept in $SKIRMORA_E2E_SHOTS when it is set.
source "$(dirname "$0")/lib.sh"

SHOTS="${SKIRMORA_E2E_SHOTS:-$E2E_TMP/shots}"
mkdir -p "$SHOTS"

# X key codes (Linux input code + 8).
KEY_ESCAPE=9
KEY_RETURN=36
KEY_DOWN=116
KEY_K=45
KEY_SPACE=65

ABOUT="^About 'Skirmora'\$"
CAPTURE='^Customize control$'
OPTIONS='^Skirmora options$'

screenshot() { e2e_screenshot "$1"; }

# The picture of one window once it is drawn.
window_shot() {
  local win
  win=$(e2e_wait_named "$1")
  e2e_wait_painted "$win"
  cp "$E2E_TMP/still_box.png" "$2"
}

differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

e2e_start_xvfb

# Escape in the Options dialog ends the program at once, with exit code 0.
e2e_launch
e2e_wait_focus "$(e2e_wait_named "$OPTIONS" 20)"
e2e_key_hold "$KEY_ESCAPE"
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "Escape in the Options dialog ended the program with code $rc"

e2e_launch
e2e_options_origin
eval "$(xdotool getwindowgeometry --shell "$(e2e_wait_named "$OPTIONS")")"
[ "$WIDTH" = 449 ] && [ "$HEIGHT" = 321 ] || e2e_fail "the Options dialog is ${WIDTH}x${HEIGHT}, not 449x321"
window_shot "$OPTIONS" "$SHOTS/options-controls.png"

# The About dialog, and Enter back to the Options dialog.
e2e_click_options 56 300  # "About game..."
window_shot "$ABOUT" "$SHOTS/about.png"
e2e_wait_focus "$(e2e_wait_named "$ABOUT")"
e2e_key_hold "$KEY_RETURN"
e2e_wait_gone "$ABOUT"

e2e_click_options 224 91  # "Multiplay game"
window_shot "$OPTIONS" "$SHOTS/options-multiplay.png"

# Ship 2's Fire1 (Space by default) becomes K.
e2e_click_options 368 91   # "Controls"
e2e_click_options 100 205  # the ship selector opens
e2e_key_hold "$KEY_DOWN" 0.1
e2e_key_hold "$KEY_RETURN" 0.1
sleep 0.3
e2e_click_options 300 121  # the Fire1 row
e2e_click_options 100 248  # "Customize selected control"
window_shot "$CAPTURE" "$SHOTS/capture.png"
e2e_wait_focus "$(e2e_wait_named "$CAPTURE")"
e2e_key_hold "$KEY_K" 0.3
e2e_wait_gone "$CAPTURE"
window_shot "$OPTIONS" "$SHOTS/options-controls-rebound.png"

# No frame-rate counter, so the picture stands still until a ship acts.
e2e_click_options 80 91   # "Hot seat mode"
e2e_click_options 60 128  # "Show FPS" off
window_shot "$OPTIONS" "$SHOTS/options-hotseat.png"
e2e_click_options 384 260  # "START !!!"
e2e_wait_game_window 20
e2e_wait_game_picture

screenshot "$E2E_TMP/still1.png"
sleep 0.5
screenshot "$E2E_TMP/still2.png"
[ "$(differing_pixels "$E2E_TMP/still1.png" "$E2E_TMP/still2.png")" = 0 ] ||
  e2e_fail "the game's picture changes with no key down"

e2e_key_down "$KEY_SPACE"
sleep 0.3
screenshot "$E2E_TMP/space.png"
e2e_key_up "$KEY_SPACE"
[ "$(differing_pixels "$E2E_TMP/still1.png" "$E2E_TMP/space.png")" = 0 ] ||
  e2e_fail "Space still fires after ship 2's Fire1 was rebound"

k_fired() {
  screenshot "$E2E_TMP/fire.png"
  changed=$(differing_pixels "$E2E_TMP/still1.png" "$E2E_TMP/fire.png")
  [ "$changed" -gt 100 ]
}
e2e_hold_until "$KEY_K" 5 "ship 2's laser shots after K" k_fired
cp "$E2E_TMP/fire.png" "$SHOTS/game-fire.png"

e2e_key_hold "$KEY_ESCAPE"
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "Escape in the game ended the program with code $rc"
echo "ok: K fired ($changed pixels changed); pictures in $SHOTS"
