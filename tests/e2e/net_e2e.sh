#!/usr/bin/env bash
# Two real game programs, each under its own X server, play one network
# game over 127.0.0.1, joined through their Options dialogs' "Multiplay
# game" page the way two players do: the host takes a custom port, clears
# "Show FPS" and presses "Start server"; the client types the address and
# port and presses "Connect"; the host's START starts the game on both.
# Each player turns their ship and fires from their own keyboard; once all
# is still, both screens show the very same picture, and both ships have
# turned. Escape on the client ends the game on both, each with exit code 0.
#
#   net_e2e.sh [escape|kill|stall]
# With "kill" the client's program is killed instead: the host's game ends
# within seconds, with the desktop back and a message naming ship 2's
# machine, and exit code 1. With "stall" the client's program is stopped
# and Escape pressed on the host while its game waits for the client: the
# host's game ends at once, with exit code 0 and not the silence's message;
# the client, let go again, ends with exit code 0 at the host's Escape.
#
# With E2E_SCREENSHOT_DIR set, both machines' pictures are kept there.
source "$(dirname "$0")/lib.sh"
ending=${1:-escape}


# --- Two machines: a display and a game each ---------------------------------
declare -A DISPLAYS GAMES
for m in host client; do
  mkdir -p "$E2E_TMP/$m"
  xvfb_start "$E2E_TMP/$m" 1024x768x24 2>"$E2E_TMP/$m/xvfb.err" || e2e_fail "$(cat "$E2E_TMP/$m/xvfb.err")"
  E2E_PIDS+=("$XVFB_PID")
  DISPLAYS[$m]=$DISPLAY
  (
    rc=0
    "$SKIRMORA_GAME" >"$E2E_TMP/$m/game.out" 2>"$E2E_TMP/$m/game.err" || rc=$?
    echo "$rc" >"$E2E_TMP/$m/game.rc"
  ) 2>"$E2E_TMP/$m/wrapper.err" &
  GAMES[$m]=$!
  E2E_PIDS+=("${GAMES[$m]}")
done
unset XVFB_PID  # both servers are stopped by the clean-up, not by lib.sh's failure report
on() { DISPLAY=${DISPLAYS[$1]}; }
alive() { [ ! -s "$E2E_TMP/$1/game.rc" ]; }
ended() { ! alive "$1"; }
type_into() {  # type_into X Y TEXT: replaces a text box's contents
  e2e_click_options "$1" "$2"
  xdotool key ctrl+a BackSpace type "$3"
}

# A free port for the game, different from the default one that a player's
# own game on this machine may be using.
port=$((30000 + RANDOM % 20000))
while ss -Hlun "sport = :$port" | grep -q .; do port=$((30000 + RANDOM % 20000)); done

# --- The host: custom port, no frame counter, "Start server" ----------------
on host
e2e_options_origin
host_x=$E2E_OX host_y=$E2E_OY
e2e_click_options 80 91    # "Hot seat mode"
e2e_click_options 30 128   # "Show FPS" off: the counter is each machine's own
e2e_click_options 220 91   # "Multiplay game"
e2e_click_options 38 158   # the server's "Custom Port"
type_into 190 152 "$port"
# The status line, read as a picture: each step must show before the next.
status() { import -window root -crop 280x22+$((host_x + 22))+$((host_y + 238)) +repage "$1"; }
changed_from() {
  status "$E2E_TMP/host/now.png"
  [ "$(compare -metric AE "$1" "$E2E_TMP/host/now.png" null: 2>&1 || true)" != 0 ]
}
status "$E2E_TMP/host/ready.png"
e2e_click_options 348 131  # "Start server"
e2e_wait_for 15 "the host's status to show the server" changed_from "$E2E_TMP/host/ready.png"
sleep 0.3
status "$E2E_TMP/host/waiting.png"
changed_from "$E2E_TMP/host/ready.png" || e2e_fail "the host's status went back"
alive host || e2e_fail "the host ended: $(cat "$E2E_TMP/host/game.err")"

# --- The client: address, custom port, "Connect" -----------------------------
on client
e2e_options_origin
e2e_click_options 80 91
e2e_click_options 30 128
e2e_click_options 220 91
type_into 118 216 127.0.0.1
e2e_click_options 207 222  # the client's "Custom Port"
type_into 348 216 "$port"
e2e_click_options 376 251  # "Connect"

# The host's status line changes once the client has its ship.
on host
e2e_wait_for 15 "the client to join the host" changed_from "$E2E_TMP/host/waiting.png"
import -window root "$E2E_TMP/host/dialog.png"
e2e_keep "$E2E_TMP/host/dialog.png" host-dialog.png
on client
import -window root "$E2E_TMP/client/dialog.png"
e2e_keep "$E2E_TMP/client/dialog.png" client-dialog.png

# --- START on the host: the game on both --------------------------------------
on host
e2e_click_options 80 91
e2e_click_options 384 260  # "START !!!"
for m in host client; do
  on "$m"
  e2e_wait_game_window 30
  e2e_wait_game_picture 30
  cp "$E2E_TMP/frame.png" "$E2E_TMP/$m/start.png"
done

# --- Each player turns and fires from their own keyboard ----------------------
# Raw X key codes: the host's ship 1 turns with NumPad 4 and fires with
# NumPad Enter; the client's ship 2 with A and Space.
on host
e2e_key_down 83
e2e_key_down 104
on client
e2e_key_down 38
e2e_key_down 65
sleep 0.6
on host
e2e_key_up 83
e2e_key_up 104
on client
e2e_key_up 38
e2e_key_up 65

# Nothing moves once the shots are gone; then both pictures are the same.
for m in host client; do
  on "$m"
  e2e_wait_still 0 0 1024 768 30 "the $m's picture to come to rest"
  cp "$E2E_TMP/still.png" "$E2E_TMP/$m/end.png"
  e2e_keep "$E2E_TMP/$m/end.png" "$m-game.png"
done
diff=$(compare -metric AE "$E2E_TMP/host/end.png" "$E2E_TMP/client/end.png" null: 2>&1 || true)
[ "$diff" = 0 ] || e2e_fail "the two machines show different pictures ($diff pixels differ)"
# Both ships turned (each at its corner), so both keyboards counted.
for corner in "128 128" "852 128"; do
  read -r x y <<<"$corner"
  n=$(e2e_box_diff "$E2E_TMP/host/start.png" "$E2E_TMP/host/end.png" "$x" "$y" 45 45)
  [ "$n" -gt 50 ] || e2e_fail "the ship at ($x, $y) did not turn ($n pixels changed)"
done

if [ "$ending" = kill ]; then
  # --- The client's program dies: the host's game ends, naming it -------------
  kill -KILL "$(pgrep -P "${GAMES[client]}" | head -n1)"
  e2e_wait_for 20 "the host to end" ended host
  rc=$(cat "$E2E_TMP/host/game.rc")
  [ "$rc" = 1 ] || e2e_fail "the host ended with exit code $rc, not 1"
  grep -Eq "^skirmora: Ship 2's machine \(127\.0\.0\.1:[0-9]+\) (stopped answering|left the game) at frame [0-9]+$" \
    "$E2E_TMP/host/game.err" || e2e_fail "the host's message does not name ship 2's machine: $(cat "$E2E_TMP/host/game.err")"
  on host
  e2e_has_game_window && e2e_fail "the host's game window is still up"
  echo "PASS: a machine gone ends the game, naming it"
  exit 0
fi

if [ "$ending" = stall ]; then
  # --- The client stops: Escape on the waiting host ends the game at once -----
  client_game=$(pgrep -P "${GAMES[client]}" | head -n1)
  kill -STOP "$client_game"
  sleep 0.3  # the host's frame now waits for the client's controls
  on host
  e2e_key_hold 9 0.3
  # Ended by the silence, three seconds on, it would say so with exit code 1.
  e2e_wait_for 10 "the host to end" ended host
  kill -CONT "$client_game"
  rc=$(cat "$E2E_TMP/host/game.rc")
  [ "$rc" = 0 ] || e2e_fail "the host ended with exit code $rc: $(cat "$E2E_TMP/host/game.err")"
  e2e_has_game_window && e2e_fail "the host's game window is still up"
  e2e_wait_for 15 "the client to end" ended client
  rc=$(cat "$E2E_TMP/client/game.rc")
  [ "$rc" = 0 ] || e2e_fail "the client ended with exit code $rc: $(cat "$E2E_TMP/client/game.err")"
  echo "PASS: Escape while waiting for a stopped machine ends the game at once"
  exit 0
fi

# --- Escape on the client ends the game on both -------------------------------
on client
e2e_key_hold 9 0.5
for m in host client; do
  e2e_wait_for 15 "the $m to end" ended "$m"
  rc=$(cat "$E2E_TMP/$m/game.rc")
  [ "$rc" = 0 ] || e2e_fail "the $m ended with exit code $rc: $(cat "$E2E_TMP/$m/game.err")"
done
echo "PASS: two machines played one game"
