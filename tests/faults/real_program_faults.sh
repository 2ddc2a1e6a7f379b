#!/usr/bin/env bash
# The real program, given a damaged Data file or soundfont, ends with one
# line on standard error naming the file, exit code 1 (not a signal, no core
# dump) and the X screen left as it was. Given a display it cannot reach, it ends at once
# with one line naming the display, before Qt can abort.
#   SKIRMORA_GAME            the built program
#   SKIRMORA_GENERATED_DATA  the Data folder the build made
source "$(dirname "$0")/../e2e/lib.sh"
ulimit -c 0

# A display number no X server holds: neither its sockets nor its lock file.
dead=
for n in $(seq 4242 4342); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix || {
    dead=$n
    break
  }
done
[ -n "$dead" ] || e2e_fail "no free display number to try"

# Runs the program with only the given display settings and checks that it
# ends by itself with exit code 1 and one line that starts with the first
# fragment and holds the others: run_display_case "VAR=VALUE ..." FRAGMENT...
# A hang meets the kill below; how fast it ends is for bench/, not a test.
run_display_case() {
  local settings=() rc=0 start ms fragment err="$E2E_TMP/game.err"
  read -ra settings <<<"$1"
  shift
  start=${EPOCHREALTIME//[!0-9]/}
  env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XDG_SESSION_TYPE -u QT_QPA_PLATFORM "${settings[@]}" \
    timeout -s KILL 10 "$SKIRMORA_GAME" >"$E2E_TMP/game.out" 2>"$err" || rc=$?
  ms=$(((${EPOCHREALTIME//[!0-9]/} - start) / 1000))
  local what="${settings[*]:-no display set}"
  [ "$rc" = 1 ] || e2e_fail "$what: exit code $rc, not 1: $(cat "$err")"
  [ "$(wc -l <"$err")" = 1 ] || e2e_fail "$what: standard error is not one line: $(cat "$err")"
  [ "$(head -c $((${#1} + 10)) "$err")" = "skirmora: $1" ] || e2e_fail "$what: the error does not start 'skirmora: $1': $(cat "$err")"
  for fragment in "${@:2}"; do
    grep -qF "$fragment" "$err" || e2e_fail "$what: the error does not say '$fragment': $(cat "$err")"
  done
  echo "$what: exit 1 in ${ms} ms, $(cat "$err")"
}

run_display_case "" "no display: "
run_display_case "DISPLAY=:$dead" "cannot reach the display \":$dead\" (DISPLAY): "
run_display_case "DISPLAY=garbage" "cannot reach the display \"garbage\" (DISPLAY): "
run_display_case "WAYLAND_DISPLAY=wayland-$dead" "cannot reach the display \"wayland-$dead\" (WAYLAND_DISPLAY): "
run_display_case "WAYLAND_DISPLAY=wayland-$dead DISPLAY=:$dead" \
  "cannot reach the display \"wayland-$dead\" (WAYLAND_DISPLAY): " ", nor the display \":$dead\" (DISPLAY): "

# The screen is bigger than the game's picture so a mode left changed shows.
e2e_start_xvfb 1280x1024x24
e2e_no_key_repeat
screen_before=$(xdpyinfo | awk '/dimensions:/ { print $2 }')

# Qt falls back from a Wayland display it cannot reach to X, and so must the
# check before it: the Options dialog comes up, and Escape ends the program.
WAYLAND_DISPLAY=wayland-$dead e2e_launch
e2e_wait_focus "$(e2e_wait_named '^Skirmora options$' 20)"
e2e_escape
rc=$(e2e_wait_exit 10)
[ "$rc" = 0 ] || e2e_fail "a dead Wayland display beside a live X one: exit code $rc: $(cat "$E2E_TMP/game.err")"
echo "WAYLAND_DISPLAY=wayland-$dead beside DISPLAY=$DISPLAY: the Options dialog came up on X"

# Through the Options dialog into a game of four ships, so that every file is
# read: "Hot seat mode", "4" in the ship count's list (its third entry), START.
# Nothing is read before START, so the dialog is always there.
start_four_ships() {
  e2e_options_origin
  e2e_click_options 80 91    # "Hot seat mode"
  e2e_click_options 140 151  # cboShipCount
  e2e_wait_list
  e2e_hold_until 116 5 "Down to light \"3\" in the ship count's list" e2e_list_lit_is 3 1
  e2e_hold_until 116 5 "Down to light \"4\" in the ship count's list" e2e_list_lit_is 3 2
  e2e_close_list
  e2e_click_options 384 260  # "START !!!"
}

# Copies the program and Data beside each other into a fresh folder and
# damages one file: run_case RELATIVE_PATH DAMAGE
run_case() {
  local file=$1 damage=$2 dir
  dir=$(mktemp -d "$E2E_TMP/case.XXXXXX")
  cp "$SKIRMORA_GAME" "$dir/skirmora"
  cp -r "$SKIRMORA_GENERATED_DATA" "$dir/Data"
  local f="$dir/Data/$file"
  case "$damage" in
    missing) rm "$f" ;;
    empty) : >"$f" ;;
    truncated) truncate -s $(($(stat -c %s "$f") / 2)) "$f" ;;
    magic) printf 'JUNK' | dd of="$f" bs=1 seek=0 conv=notrunc status=none ;;
    huge) printf '\xa0\x86\x01\x00\xa0\x86\x01\x00' | dd of="$f" bs=1 seek=18 conv=notrunc status=none ;;
    text) echo "not music at all" >"$f" ;;
    fifo) rm "$f" && mkfifo "$f" ;;
    device) rm "$f" && ln -s /dev/zero "$f" ;;
    *) e2e_fail "unknown damage $damage" ;;
  esac

  # A first start each time, whatever ship count the case before kept.
  XDG_CONFIG_HOME="$dir/config" SKIRMORA_GAME="$dir/skirmora" e2e_launch
  start_four_ships
  local rc
  rc=$(e2e_wait_exit 30)
  local err="$E2E_TMP/game.err"
  [ "$rc" = 1 ] || e2e_fail "$file ($damage): exit code $rc, not 1: $(cat "$err")"
  [ "$(wc -l <"$err")" = 1 ] || e2e_fail "$file ($damage): standard error is not one line: $(cat "$err")"
  grep -qF "skirmora: $f: " "$err" || e2e_fail "$file ($damage): the error does not name $f: $(cat "$err")"
  [ -z "$(find "$dir" -name 'core*')" ] || e2e_fail "$file ($damage): core dump"
  [ "$(xdpyinfo | awk '/dimensions:/ { print $2 }')" = "$screen_before" ] ||
    e2e_fail "$file ($damage): the screen was left at another size"
  # The server drops a window when it sees its client gone, which may come
  # a moment after the exit code.
  e2e_wait_for 2 "$file ($damage): the game's windows to go" no_game_windows
  echo "$file ($damage): exit 1, $(cat "$err")"
  rm -rf "$dir"
}

no_game_windows() { ! xwininfo -root -tree | grep -q '"Skirmora"'; }

# A soundfont the music cannot play through, named by SKIRMORA_SOUNDFONT: one
# line naming it, the same exit, before any sound starts. The damaged one has
# a sound outline and presets FluidSynth would drop the whole font over (a
# preset naming an instrument that is not there), which used to leave the
# game silent with a dozen lines of FluidSynth's and none of ours.
run_soundfont_case() {
  local font=$1 says=$2 rc err="$E2E_TMP/game.err"
  # A first start each time, as for the data files above.
  XDG_CONFIG_HOME="$(mktemp -d "$E2E_TMP/config.XXXXXX")" SKIRMORA_SOUNDFONT="$font" e2e_launch
  start_four_ships
  rc=$(e2e_wait_exit 30)
  [ "$rc" = 1 ] || e2e_fail "soundfont $font: exit code $rc, not 1: $(cat "$err")"
  [ "$(wc -l <"$err")" = 1 ] || e2e_fail "soundfont $font: standard error is not one line: $(cat "$err")"
  grep -qF "skirmora: the soundfont $font named by SKIRMORA_SOUNDFONT $says" "$err" ||
    grep -qF "skirmora: the soundfont $font $says" "$err" ||
    e2e_fail "soundfont $font: the error does not say '$says': $(cat "$err")"
  e2e_wait_for 2 "soundfont $font: the game's windows to go" no_game_windows
  echo "soundfont $font: exit 1, $(cat "$err")"
}
fonts=$(mktemp -d "$E2E_TMP/fonts.XXXXXX")
cp /usr/share/sounds/sf2/TimGM6mb.sf2 "$fonts/Damaged.sf2"
# The presets follow the samples, so the last "pgen" in the file is their chunk.
pgen=$(grep -obUa pgen "$fonts/Damaged.sf2" | tail -n1 | cut -d: -f1)
read -ra words <<<"$(od -An -v -tu2 -j $((pgen + 8)) -N "$(od -An -tu4 -j $((pgen + 4)) -N4 "$fonts/Damaged.sf2")" \
  "$fonts/Damaged.sf2" | tr '\n' ' ')"
for ((i = 0; i < ${#words[@]}; i += 2)); do [ "${words[i]}" = 41 ] && break; done
[ "$i" -lt "${#words[@]}" ] || e2e_fail "no preset zone names an instrument in TimGM6mb.sf2"
printf '\x60\xea' | dd of="$fonts/Damaged.sf2" bs=1 seek=$((pgen + 8 + 2 * i + 2)) conv=notrunc status=none
mkfifo "$fonts/Pipe.sf2"
run_soundfont_case "$fonts/Damaged.sf2" "has damaged presets (its preset "
run_soundfont_case "$fonts/Pipe.sf2" "is not a regular file (a named pipe)"
run_soundfont_case "$fonts" "is not a regular file (a folder)"
rm -rf "$fonts"

run_case Loading.bmp missing
run_case Ships/Ship3.bmp truncated
run_case Background.bmp huge
run_case Sounds/Laser.wav magic
run_case Music/Music1.mid text
run_case Sounds/ShipExp.wav empty
run_case Weapons/Laser2.bmp fifo
run_case Music/Music1.mid device
echo "real program faults: every damaged file ended the program cleanly"
