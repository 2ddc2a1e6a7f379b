#!/usr/bin/env bash
# A game played in the real program is recorded into the data folder (and
# `skirmora-replay --verify` finds it the same game), and `skirmora --watch`
# plays it again: the same pictures at its start and its
# end, Space holds the picture, Right and Left step a frame and back, Page
# Down and Home seek, Escape ends. A recording it cannot play ends the
# program with a message naming the file.
source "$(dirname "$0")/lib.sh"
e2e_start_xvfb
e2e_no_key_repeat

SHIP2_RIGHT=40 SHIP2_HELP1=24 SHIP2_FIRE1=65
KEY_SPACE=65 KEY_RIGHT=114 KEY_LEFT=113 KEY_PAGE_DOWN=117 KEY_HOME=110
# Everything above the bottom health bars, where the playback's bar and the
# game's frame counter are drawn.
field=(0 0 1024 745)
ship2=(852 128 45 45)

# --- The game ----------------------------------------------------------------
e2e_launch
e2e_enter_game
# Nothing has been pressed yet: every frame so far is the first one's picture.
e2e_wait_still "${field[@]}" 10 "the ships to stand at their corners"
cp "$E2E_TMP/still.png" "$E2E_TMP/live-start.png"
# Ship 2 turns for a second and a half, then aims at ship 1 and fires until
# ship 1's bar shows the hits.
e2e_key_down "$SHIP2_RIGHT"
sleep 1.5
e2e_key_up "$SHIP2_RIGHT"
full=$(e2e_full_bar)
bar_shrunk() {
  e2e_screenshot "$E2E_TMP/lasers.png"
  [ "$(e2e_bar_width "$E2E_TMP/lasers.png" 1 20 20)" -lt $((full - 8)) ]
}
e2e_key_down "$SHIP2_HELP1"
e2e_hold_until "$SHIP2_FIRE1" 20 "ship 2's lasers to shrink ship 1's bar" bar_shrunk
e2e_key_up "$SHIP2_HELP1"
e2e_wait_still "${field[@]}" 10 "the last shots to fly off or hit"
cp "$E2E_TMP/still.png" "$E2E_TMP/live-end.png"
e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "the game's exit code $rc: $(cat "$E2E_TMP/game.err")"

# --- Its recording -----------------------------------------------------------
mapfile -t found < <(ls "$E2E_RECORDINGS" 2>/dev/null)
[ "${#found[@]}" = 1 ] || e2e_fail "not one recording in $E2E_RECORDINGS: ${found[*]:-none}"
name=${found[0]}
[[ "$name" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\.skr$ ]] ||
  e2e_fail "the recording's name $name is not its date and time"
recording="$E2E_RECORDINGS/$name"
# The replay tool plays it headless to the very states the game had.
if [ -n "${SKIRMORA_REPLAY:-}" ]; then
  "$SKIRMORA_REPLAY" --verify "$recording" >"$E2E_TMP/verify.out" 2>&1 ||
    e2e_fail "skirmora-replay --verify $name: $(cat "$E2E_TMP/verify.out")"
fi

# --- Watching it -------------------------------------------------------------
same() { [ "$(e2e_box_diff "$1" "$2" "${@:3}")" = 0 ]; }
shows() {
  e2e_screenshot "$E2E_TMP/shown.png"
  same "$1" "$E2E_TMP/shown.png" "${@:2}"
}
differs() {
  e2e_screenshot "$E2E_TMP/shown.png"
  ! same "$1" "$E2E_TMP/shown.png" "${@:2}"
}
press() { e2e_key_hold "$1" 0.15; }

e2e_launch --watch "$recording"
e2e_wait_game_window 20
e2e_wait_game_picture
# It plays from the first frame: the ships at their corners, as in the game.
e2e_wait_for 5 "the recording's first frames" shows "$E2E_TMP/live-start.png" "${field[@]}"

# The bar: the line along the bottom edge, played (white) from its left end,
# the rest to play grey.
e2e_screenshot "$E2E_TMP/bar.png"
left=$(e2e_pixel "$E2E_TMP/bar.png" 20 765)
right=$(e2e_pixel "$E2E_TMP/bar.png" 1000 765)
[ "$left" = "255 255 255" ] && [ "$right" = "64 64 64" ] ||
  e2e_fail "no position line at the bottom: $left at its left end, $right at its right"
e2e_keep "$E2E_TMP/bar.png" watch-playing.png

# Space holds the picture, bar and all.
press "$KEY_SPACE"
e2e_wait_still 0 0 1024 768 10 "the picture to hold after Space"
cp "$E2E_TMP/still.png" "$E2E_TMP/paused.png"
sleep 0.5
shows "$E2E_TMP/paused.png" 0 0 1024 768 || e2e_fail "the paused picture changed"

# Page Down seeks ten seconds on, and the game is shorter than that past its
# turn: the last frame, as the game ended.
press "$KEY_PAGE_DOWN"
press "$KEY_PAGE_DOWN"
e2e_wait_for 5 "the last frame after Page Down" shows "$E2E_TMP/live-end.png" "${field[@]}"
e2e_keep "$E2E_TMP/shown.png" watch-end.png

# Home: the first frame again, still paused.
press "$KEY_HOME"
e2e_wait_for 5 "the first frame after Home" shows "$E2E_TMP/live-start.png" "${field[@]}"
e2e_wait_still 0 0 1024 768 10 "the first frame to hold"
cp "$E2E_TMP/still.png" "$E2E_TMP/first.png"

# Played on until ship 2 turns, then held there: Right shows the next frame,
# in which it has turned further, and Left the one before again, exactly.
press "$KEY_SPACE"
e2e_wait_for 10 "ship 2 to turn in the playback" differs "$E2E_TMP/first.png" "${ship2[@]}"
press "$KEY_SPACE"
e2e_wait_still 0 0 1024 768 10 "the picture to hold in the turn"
cp "$E2E_TMP/still.png" "$E2E_TMP/turning.png"
e2e_keep "$E2E_TMP/turning.png" watch-paused.png
e2e_hold_until "$KEY_RIGHT" 5 "the next frame after Right" differs "$E2E_TMP/turning.png" "${ship2[@]}"
e2e_hold_until "$KEY_LEFT" 5 "the frame before after Left" shows "$E2E_TMP/turning.png" 0 0 1024 768

e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "the playback's exit code $rc: $(cat "$E2E_TMP/game.err")"

# --- Recordings it cannot play -----------------------------------------------
cannot_watch() {
  local file="$1" why="$2"
  e2e_launch --watch "$file"
  rc=$(e2e_wait_exit 20)
  [ "$rc" = 1 ] || e2e_fail "--watch $file: exit code $rc, not 1"
  grep -qF "skirmora: $file: $why" "$E2E_TMP/game.err" ||
    e2e_fail "--watch $file: not the message '$why': $(cat "$E2E_TMP/game.err")"
}
cannot_watch "$E2E_TMP/none.skr" "cannot be read: No such file or directory"
cp "$recording" "$E2E_TMP/damaged.skr"
printf '\xff' | dd of="$E2E_TMP/damaged.skr" bs=1 seek=40 conv=notrunc status=none
cannot_watch "$E2E_TMP/damaged.skr" "damaged"

echo "watch e2e: $name recorded; played again with the game's first and last pictures; pause, Right, Left," \
  "Page Down and Home as they say; a missing and a damaged file refused"
