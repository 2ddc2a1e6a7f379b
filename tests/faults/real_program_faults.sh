#!/usr/bin/env bash
# The real program, given a damaged Data file, ends with one line on standard
# error naming the file, exit code 1 (not a signal, no core dump) and the X
# screen left as it was.
#   SKIRMORA_GAME            the built program
#   SKIRMORA_GENERATED_DATA  the Data folder the build made
source "$(dirname "$0")/../e2e/lib.sh"
ulimit -c 0

# The screen is bigger than the game's picture so a mode left changed shows.
e2e_start_xvfb 1280x1024x24
screen_before=$(xdpyinfo | awk '/dimensions:/ { print $2 }')

# Through the Options dialog into a game of four ships, so that every file is
# read: the "Hot seat mode" tab, "4" in the ship count, START. The places are
# the dialog's own layout (15 twips to the pixel). Returns at once if the
# program ends first.
start_four_ships() {
  local i w=""
  for i in $(seq 200); do
    e2e_game_alive || return 0
    w=$(xdotool search --name '^Skirmora options$' 2>/dev/null | head -n1) && [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || e2e_fail "no Options dialog after 20 s"
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$w")"
  sleep 0.3
  xdotool mousemove $((X + 48)) $((Y + 90)) click 1        # tab "Hot seat mode"
  sleep 0.3
  xdotool mousemove $((X + 140)) $((Y + 151)) click 1      # cboShipCount
  sleep 0.3
  xdotool key Down Down Return                             # "4"
  sleep 0.3
  xdotool mousemove $((X + 384)) $((Y + 260)) click 1      # START !!!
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
    *) e2e_fail "unknown damage $damage" ;;
  esac

  SKIRMORA_GAME="$dir/skirmora" e2e_launch
  start_four_ships
  local i
  for i in $(seq 300); do
    e2e_game_alive || break
    sleep 0.1
  done
  e2e_game_alive && e2e_fail "$file ($damage): the program is still running after 30 s"
  local rc=0
  wait "$E2E_GAME_PID" || rc=$?

  local err="$E2E_TMP/game.err"
  [ "$rc" = 1 ] || e2e_fail "$file ($damage): exit code $rc, not 1: $(cat "$err")"
  [ "$(wc -l <"$err")" = 1 ] || e2e_fail "$file ($damage): standard error is not one line: $(cat "$err")"
  grep -qF "skirmora: $f: " "$err" || e2e_fail "$file ($damage): the error does not name $f: $(cat "$err")"
  [ -z "$(find "$dir" -name 'core*')" ] || e2e_fail "$file ($damage): core dump"
  [ "$(xdpyinfo | awk '/dimensions:/ { print $2 }')" = "$screen_before" ] ||
    e2e_fail "$file ($damage): the screen was left at another size"
  xwininfo -root -tree | grep -q '"Skirmora"' && e2e_fail "$file ($damage): a game window was left behind"
  echo "$file ($damage): exit 1, $(cat "$err")"
  rm -rf "$dir"
}

run_case Loading.bmp missing
run_case Ships/Ship3.bmp truncated
run_case Background.bmp huge
run_case Sounds/Laser.wav magic
run_case Music/Music1.mid text
run_case Sounds/ShipExp.wav empty
echo "real program faults: every damaged file ended the program cleanly"
