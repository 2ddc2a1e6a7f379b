#!/usr/bin/env bash
# A whole game on four pads: the real program plugs in four virtual pads from
# a SKIRMORA_TEST_PADS script. The Options dialog's Hot seat page shows a
# different pad on each ship; "4" ships and START; four ships at their
# corners; every pad holds HelpKey1 and fires its laser, so every ship aims at
# its nearest enemy and every health bar shrinks; pad 4 turns its ship, is
# pulled out while it turns (the ship stops), is plugged back in and turns
# it again; Escape on the keyboard ends the program with exit code 0. A
# script with a bad line stops the program at once, naming the line.
#
# With E2E_SCREENSHOT_DIR set, the dialog and the game's pictures are kept there.
source "$(dirname "$0")/lib.sh"

full=$(e2e_full_bar)

e2e_start_xvfb 1024x768x24
e2e_no_key_repeat

# --- A bad script ------------------------------------------------------------
printf '0 plug 1\n10 press 1 jump\n' >"$E2E_TMP/bad.pads"
SKIRMORA_TEST_PADS="$E2E_TMP/bad.pads" e2e_launch
rc=$(e2e_wait_exit 20)
[ "$rc" = 1 ] || e2e_fail "a bad pad script gave exit code $rc"
grep -q 'SKIRMORA_TEST_PADS: .*bad.pads: line 2: unknown button "jump"' "$E2E_TMP/game.err" ||
  e2e_fail "the bad pad script's message: $(cat "$E2E_TMP/game.err")"

# --- The script --------------------------------------------------------------
cat >"$E2E_TMP/game.pads" <<'PADS'
0 plug 1
0 plug 2
0 plug 3
0 plug 4 still
# Every ship aims at its nearest enemy and fires its laser.
150 press 1 leftshoulder
150 press 2 leftshoulder
150 press 3 leftshoulder
150 press 4 leftshoulder
160 press 1 a
160 press 2 a
160 press 3 a
160 press 4 a
300 release 1 a leftshoulder
300 release 2 a leftshoulder
300 release 3 a leftshoulder
300 release 4 a leftshoulder
# Pad 4 turns its ship and is pulled out while it does; plugged back in, it
# turns the ship again.
600 axis 4 leftx 32767
700 unplug 4
900 plug 4 still
1000 axis 4 leftx -32767
1100 axis 4 leftx 0
PADS
SKIRMORA_TEST_PADS="$E2E_TMP/game.pads" e2e_launch

# --- The dialog: a pad on every ship -----------------------------------------
e2e_options_origin
e2e_wait_painted "$E2E_OPTIONS" 20
cp "$E2E_TMP/still.png" "$E2E_TMP/opening.png"
e2e_click_options 80 91 # "Hot seat mode"
e2e_wait_page_unlike "$E2E_TMP/opening.png" 10 "the Hot seat page"
e2e_wait_painted "$E2E_OPTIONS"
cp "$E2E_TMP/still_box.png" "$E2E_TMP/options.png"
e2e_keep "$E2E_TMP/options.png" options-pads.png
# The four ships' choices, each showing its pad's name.
for s in 0 1 2 3; do e2e_crop "$E2E_TMP/options.png" $((24 + 100 * s)) 202 96 21 "$E2E_TMP/choice$s.png"; done
for a in 0 1 2; do
  for b in $(seq $((a + 1)) 3); do
    d=$(compare -metric AE "$E2E_TMP/choice$a.png" "$E2E_TMP/choice$b.png" null: 2>&1 || true)
    [ "$d" != 0 ] || e2e_fail "ships $((a + 1)) and $((b + 1)) show the same controller"
  done
done

# Two steps of the ship count, from "2" to "4", then START: four ships below
# show the count took.
xdotool mousemove $((E2E_OX + 140)) $((E2E_OY + 151)) click 5 click 5
e2e_click_options 384 260
e2e_wait_game_window 20
e2e_wait_game_picture

# --- Four ships, full bars ---------------------------------------------------
e2e_screenshot "$E2E_TMP/start.png"
e2e_keep "$E2E_TMP/start.png" game-start.png
background=$(e2e_background)
bars=("1 20 20" "2 604 20" "3 20 748" "4 604 748")
for b in "${bars[@]}"; do
  read -r i x y <<<"$b"
  w=$(e2e_bar_width "$E2E_TMP/start.png" "$i" "$x" "$y")
  [ "$w" = "$full" ] || e2e_fail "ship $i's health bar is $w pixels, not full ($full)"
done
for c in "150 150" "874 150" "150 618" "874 618"; do
  read -r cx cy <<<"$c"
  n=$(e2e_box_diff "$E2E_TMP/start.png" "$background" $((cx - 22)) $((cy - 22)) 45 45)
  [ "$n" -gt 100 ] || e2e_fail "no ship at ($cx, $cy)"
done

# --- Every pad aims and fires: every bar shrinks -----------------------------
all_hit() {
  e2e_screenshot "$E2E_TMP/fight.png"
  for b in "${bars[@]}"; do
    read -r i x y <<<"$b"
    [ "$(e2e_bar_width "$E2E_TMP/fight.png" "$i" "$x" "$y")" -lt $((full - 8)) ] || return 1
  done
}
e2e_wait_for 20 "every ship's bar to shrink under the pads' lasers" all_hit
e2e_keep "$E2E_TMP/fight.png" game-fight.png
field=(0 40 1024 700)
e2e_wait_still "${field[@]}" 20 "the shots to fly off or hit"
cp "$E2E_TMP/still.png" "$E2E_TMP/quiet.png"

# --- Pad 4 turns, is pulled out (the ship stops), comes back and turns -------
ship4=($((874 - 22)) $((618 - 22)) 45 45)
ship4_moved_from() {
  e2e_screenshot "$E2E_TMP/now.png"
  [ "$(e2e_box_diff "$1" "$E2E_TMP/now.png" "${ship4[@]}")" -gt 20 ]
}
e2e_wait_for 20 "pad 4 to turn ship 4" ship4_moved_from "$E2E_TMP/quiet.png"
e2e_keep "$E2E_TMP/now.png" game-pad4-turns.png
e2e_wait_still "${ship4[@]}" 20 "ship 4 to stop turning once pad 4 is pulled out"
cp "$E2E_TMP/still.png" "$E2E_TMP/unplugged.png"
e2e_wait_for 20 "pad 4, plugged back in, to turn ship 4 again" ship4_moved_from "$E2E_TMP/unplugged.png"
e2e_keep "$E2E_TMP/now.png" game-pad4-back.png

# --- Escape, on the keyboard -------------------------------------------------
e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "exit code $rc: $(cat "$E2E_TMP/game.err")"
echo "pads e2e: four pads on four ships; bars full ($full) then shrinking; pad 4 pulled out and back; exit 0"
