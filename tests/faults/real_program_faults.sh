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
# read: "Hot seat mode", "4" in the ship count, START. Nothing is read before
# START, so the dialog is always there.
start_four_ships() {
  e2e_options_origin
  e2e_click_options 80 91    # "Hot seat mode"
  e2e_click_options 140 151  # cboShipCount
  xdotool key Down Down Return
  sleep 0.3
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
    *) e2e_fail "unknown damage $damage" ;;
  esac

  SKIRMORA_GAME="$dir/skirmora" e2e_launch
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
  local i
  for i in $(seq 20); do
    xwininfo -root -tree | grep -q '"Skirmora"' || break
    [ "$i" = 20 ] && e2e_fail "$file ($damage): a game window was left behind"
    sleep 0.1
  done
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
