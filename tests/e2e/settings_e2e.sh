#!/usr/bin/env bash
# What the player set in the Options dialog survives a restart of the real
# program. With a settings file holding only the player's [Internet] group:
# ship 1's Fire1 becomes K; its Fire2 is given Space, ship 2's Fire1, and the
# capture dialog says whose key that is until Enter swaps the two; "3" ships;
# START, then Escape. Started again, the dialog shows those keys and that
# count, the [Internet] group is in the file byte for byte, and "Defaults"
# gives every key back. A damaged file opens the dialog as on a first start
# and says so in one line on standard error. Pictures of the dialog are
# kept in $E2E_SCREENSHOT_DIR when it is set.
source "$(dirname "$0")/lib.sh"

# X key codes (Linux input code + 8).
KEY_K=45
KEY_SPACE=65
KEY_RETURN=36
CAPTURE='^Customize control$'
CONF="$XDG_CONFIG_HOME/skirmora/skirmora.conf"
SECRET=e2e-relay-secret
INTERNET=$'[Internet]\nTurnUser = me\n; the relay\nTurnPassword='"$SECRET"$'\n'

# Somewhere the pointer lights nothing: the title picture.
park_pointer() { xdotool mousemove $((E2E_OX + 220)) $((E2E_OY + 40)); }

# The key column of the bindings list, inside its frame, in screenshot $1
# against $2: how many pixels differ.
keys_diff() { e2e_box_diff "$1" "$2" $((E2E_OX + 300)) $((E2E_OY + 114)) 125 150; }
keys_as() {
  e2e_screenshot "$E2E_TMP/now.png"
  [ "$(keys_diff "$1" "$E2E_TMP/now.png")" = 0 ]
}
keys_unlike() {
  e2e_screenshot "$E2E_TMP/now.png"
  [ "$(keys_diff "$1" "$E2E_TMP/now.png")" != 0 ]
}

# The Hot seat page below the tabs, the ship count among it.
page_as() {
  e2e_screenshot "$E2E_TMP/now.png"
  [ "$(e2e_box_diff "$1" "$E2E_TMP/now.png" $((E2E_OX + 10)) $((E2E_OY + 104)) 430 176)" = 0 ]
}

# Customize for the row at y, then press `key` in the capture dialog.
capture_row() {
  local y="$1"
  park_pointer
  e2e_click_options 300 "$y"
  e2e_click_options 100 248 # "Customize selected control"
  CAPTURE_WIN=$(e2e_wait_named "$CAPTURE")
  e2e_wait_focus "$CAPTURE_WIN"
  e2e_wait_painted "$CAPTURE_WIN"
  cp "$E2E_TMP/still_box.png" "$E2E_TMP/capture.png"
}

# Whether the capture dialog shows something else than when it opened.
capture_changed() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$CAPTURE_WIN")"
  e2e_screenshot "$E2E_TMP/now.png"
  e2e_crop "$E2E_TMP/now.png" "$X" "$Y" "$WIDTH" "$HEIGHT" "$E2E_TMP/capture_now.png"
  [ "$(compare -metric AE "$E2E_TMP/capture.png" "$E2E_TMP/capture_now.png" null: 2>&1 || true)" != 0 ]
}

# Escape in the Options dialog, once it has the keyboard.
quit() {
  e2e_wait_focus "$E2E_OPTIONS"
  e2e_escape
  rc=$(e2e_wait_exit 10)
  [ "$rc" = 0 ] || e2e_fail "$1 ended with code $rc"
}

mkdir -p "$(dirname "$CONF")"
printf '%s' "$INTERNET" >"$CONF"
chmod 600 "$CONF"

e2e_start_xvfb
e2e_no_key_repeat

# --- First run: two keys, a swap, three ships, START ------------------------
e2e_launch
e2e_options_origin
park_pointer
e2e_wait_painted "$E2E_OPTIONS"
cp "$E2E_TMP/still.png" "$E2E_TMP/first.png"
e2e_keep "$E2E_TMP/still_box.png" settings-first-start.png

capture_row 121 # Fire1
e2e_hold_until "$KEY_K" 5 "the capture dialog to take K and close" e2e_no_named "$CAPTURE"
park_pointer
e2e_wait_for 5 "the Fire1 row to show K" keys_unlike "$E2E_TMP/first.png"

capture_row 136 # Fire2
e2e_hold_until "$KEY_SPACE" 10 "the capture dialog to ask about Space" capture_changed
e2e_wait_painted "$CAPTURE_WIN"
e2e_keep "$E2E_TMP/still_box.png" settings-key-taken.png
e2e_find_named "$CAPTURE" || e2e_fail "the capture dialog closed on a key ship 2 has"
e2e_hold_until "$KEY_RETURN" 5 "Enter to swap the keys and close the capture dialog" e2e_no_named "$CAPTURE"
park_pointer
e2e_wait_painted "$E2E_OPTIONS"
cp "$E2E_TMP/still.png" "$E2E_TMP/rebound.png"
e2e_keep "$E2E_TMP/still_box.png" settings-rebound.png

e2e_click_options 80 91 # "Hot seat mode"
park_pointer
e2e_wait_page_unlike "$E2E_TMP/rebound.png" 10 "the Hot seat page"
cp "$E2E_TMP/still.png" "$E2E_TMP/hotseat-two.png"
xdotool mousemove $((E2E_OX + 140)) $((E2E_OY + 151)) click 5 # the ship count: 3
e2e_wait_page_unlike "$E2E_TMP/hotseat-two.png" 10 "the ship count to change"
cp "$E2E_TMP/still.png" "$E2E_TMP/hotseat.png"
e2e_click_options 384 260 # "START !!!"
e2e_wait_game_window 20
e2e_wait_game_picture
e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "the first run ended with code $rc"

for line in ShipCount=3 Ship1Fire1=37 Ship1Fire2=57 Ship2Fire1=78; do
  grep -qx "$line" "$CONF" || e2e_fail "the settings file lacks $line: $(cat "$CONF")"
done
conf=$(
  cat "$CONF"
  echo .
)
[[ "$conf" == *"$INTERNET"* ]] || e2e_fail "the [Internet] group was not kept byte for byte: $conf"
[ "$(stat -c %a "$CONF")" = 600 ] || e2e_fail "the settings file is now open to others"

# --- Second run: the same keys and count; Defaults --------------------------
e2e_launch
e2e_options_origin
park_pointer
e2e_wait_for 10 "the keys of the first run" keys_as "$E2E_TMP/rebound.png"
e2e_click_options 80 91
# The wheel down and back up: from a kept 3 to 4 and 3 again (from a
# forgotten 2 it would end at 2), so that the box has the focus it had.
xdotool mousemove $((E2E_OX + 140)) $((E2E_OY + 151)) click 5
sleep 0.3
xdotool click 4
e2e_wait_for 10 "the ship count of the first run (3)" page_as "$E2E_TMP/hotseat.png"
e2e_click_options 368 91 # "Controls"
park_pointer
e2e_wait_painted "$E2E_OPTIONS"
e2e_click_options 156 172 # "Defaults"
park_pointer
e2e_wait_for 10 "Defaults to give the first start's keys back" keys_as "$E2E_TMP/first.png"
e2e_wait_painted "$E2E_OPTIONS"
e2e_keep "$E2E_TMP/still_box.png" settings-defaults.png
quit "the second run"
grep -qx "Ship1Fire1=156" "$CONF" || e2e_fail "Defaults was not kept: $(cat "$CONF")"

# --- A damaged file: the first start's options, one line --------------------
{
  head -c 2000 /dev/urandom
  printf '\n[Game]\nShipCount=9\n[Controls]\nShip1Fire1=999\n'
} >"$CONF"
e2e_launch
e2e_options_origin
park_pointer
e2e_wait_for 10 "the first start's keys" keys_as "$E2E_TMP/first.png"
e2e_wait_painted "$E2E_OPTIONS"
e2e_keep "$E2E_TMP/still_box.png" settings-damaged.png
quit "the run on a damaged file"
said=$(grep -c "skirmora.conf" "$E2E_TMP/game.err" || true)
[ "$said" = 1 ] || e2e_fail "the damaged file was reported in $said lines: $(cat "$E2E_TMP/game.err")"
grep -q "^skirmora: $CONF: " "$E2E_TMP/game.err" || e2e_fail "the line does not name the file: $(cat "$E2E_TMP/game.err")"

for out in game.out game.err; do
  ! grep -q "$SECRET" "$E2E_TMP/$out" || e2e_fail "the relay's password was shown in $out"
done
echo "ok: keys, ship count and the [Internet] group survived a restart; Defaults and a damaged file gave the first start's keys"
