#!/usr/bin/env bash
# A person against two computer pilots, chosen in the Options dialog of the
# real program: on the Hot seat page ship 2 gets an "Ace" and ship 3 a
# "Cadet" (mouse wheel on their choices; their lists, opened, show those
# entries taken), "3" ships, START. Three ships, the pilots' bars full; the
# person keeps still and the pilots leave their corners, come at ship 1 and
# shoot its bar down; then the person aims with HelpKey1 and fires back
# until a pilot's bar shrinks; Escape ends the program with exit code 0.
#
# With E2E_SCREENSHOT_DIR set, the dialog and pictures of the fight are kept there.
source "$(dirname "$0")/lib.sh"

full=$(e2e_full_bar)

# Raw X key codes of ship 1's NumPad 7 (HelpKey1) and NumPad Enter (Fire1).
SHIP1_HELP1=79 SHIP1_FIRE1=104

e2e_start_xvfb 1024x768x24
e2e_no_key_repeat
e2e_launch

# --- The dialog: an Ace on ship 2, a Cadet on ship 3, three ships -----------
e2e_options_origin
e2e_wait_painted "$E2E_OPTIONS"
cp "$E2E_TMP/still.png" "$E2E_TMP/opening.png"
e2e_click_options 80 91 # "Hot seat mode"
e2e_wait_page_unlike "$E2E_TMP/opening.png" 10 "the Hot seat page"
cp "$E2E_TMP/still.png" "$E2E_TMP/people.png"
# Every step of the wheel takes the next entry: Player, Cadet, Pilot, Ace.
xdotool mousemove $((E2E_OX + 392)) $((E2E_OY + 128)) click 5 click 5 click 5
xdotool mousemove $((E2E_OX + 280)) $((E2E_OY + 152)) click 5
xdotool mousemove $((E2E_OX + 140)) $((E2E_OY + 151)) click 5
e2e_wait_page_unlike "$E2E_TMP/people.png" 10 "the choices to change"
# Each choice's list opens on the entry it holds: Ace, the fourth, on ship 2
# and Cadet, the second, on ship 3; Return closes it on the same entry.
for c in "2 392 128 3 Ace" "3 280 152 1 Cadet"; do
  read -r ship x y entry name <<<"$c"
  e2e_click_options "$x" "$y"
  e2e_wait_list
  lit=$(e2e_list_lit 4)
  [ "$lit" = "$entry" ] || e2e_fail "ship $ship's choice holds entry $lit of its list, not $entry ($name)"
  e2e_close_list
done
e2e_wait_painted "$E2E_OPTIONS"
cp "$E2E_TMP/still.png" "$E2E_TMP/options.png"
e2e_keep "$E2E_TMP/still_box.png" options-pilots.png
# Ships 1 and 4 kept "Player".
for c in "1 247 118" "4 359 142"; do
  read -r ship x y <<<"$c"
  n=$(e2e_box_diff "$E2E_TMP/people.png" "$E2E_TMP/options.png" $((E2E_OX + x)) $((E2E_OY + y)) 66 20)
  [ "$n" = 0 ] || e2e_fail "ship $ship's choice changed"
done
e2e_click_options 384 260 # "START !!!"
e2e_wait_game_window 20
e2e_wait_game_picture

# --- Three ships: the person's at its corner, the pilots' bars full ----------
# (The pilots are off at once: by the first screenshot they may have moved.)
e2e_screenshot "$E2E_TMP/start.png"
e2e_keep "$E2E_TMP/start.png" game-start.png
background=$(e2e_background)
for b in "2 604 20" "3 20 748"; do
  read -r i x y <<<"$b"
  w=$(e2e_bar_width "$E2E_TMP/start.png" "$i" "$x" "$y")
  [ "$w" = "$full" ] || e2e_fail "ship $i's health bar is $w pixels, not full ($full)"
done
n=$(e2e_box_diff "$E2E_TMP/start.png" "$background" $((150 - 22)) $((150 - 22)) 45 45)
[ "$n" -gt 100 ] || e2e_fail "ship 1 is not at its corner"
corners=("874 150" "150 618")

# --- The pilots leave their corners and shoot the person's bar down ---------
pilots_attack() {
  e2e_screenshot "$E2E_TMP/attack.png"
  [ "$(e2e_bar_width "$E2E_TMP/attack.png" 1 20 20)" -lt $((full - 40)) ] || return 1
  local c cx cy
  for c in "${corners[@]}"; do
    read -r cx cy <<<"$c"
    # The corner shows the background again: the pilot flew off.
    [ "$(e2e_box_diff "$E2E_TMP/attack.png" "$background" $((cx - 22)) $((cy - 22)) 45 45)" -lt 20 ] || return 1
  done
}
e2e_wait_for 40 "the pilots to leave their corners and shoot ship 1's bar down" pilots_attack
e2e_keep "$E2E_TMP/attack.png" game-pilots-attack.png

# --- The person fires back ----------------------------------------------------
e2e_key_down $SHIP1_HELP1
e2e_key_down $SHIP1_FIRE1
pilot_hit() {
  e2e_screenshot "$E2E_TMP/fight.png"
  [ "$(e2e_bar_width "$E2E_TMP/fight.png" 2 604 20)" -lt "$full" ] ||
    [ "$(e2e_bar_width "$E2E_TMP/fight.png" 3 20 748)" -lt "$full" ]
}
e2e_wait_for 40 "the person's lasers to hit a pilot" pilot_hit
e2e_keep "$E2E_TMP/fight.png" game-fight.png
e2e_key_up $SHIP1_FIRE1
e2e_key_up $SHIP1_HELP1

# --- Escape ends the game -----------------------------------------------------
e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "exit code $rc: $(cat "$E2E_TMP/game.err")"
echo "pilots e2e: an Ace and a Cadet chosen in the dialog; they left their corners and shot ship 1 down to" \
  "$(e2e_bar_width "$E2E_TMP/attack.png" 1 20 20) of $full; the person hit back; exit 0"
