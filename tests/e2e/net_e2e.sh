#!/usr/bin/env bash
# Two real game programs, each under its own X server, play one network
# game over 127.0.0.1, joined through their Options dialogs' "Multiplay
# game" page the way two players do: the host takes a custom port, clears
# "Show FPS" and presses "Start server"; the client types the address and
# port and presses "Connect"; the host's START starts the game on both.
# Each player turns their ship and fires from their own keyboard; once all
# is still, both screens show the very same picture, and both ships have
# turned. Escape on the client ends the game on both, each with exit code 0,
# and each machine's recording of it, watched, ends on that picture.
#
#   net_e2e.sh [escape|kill|stall] [VAR=value...]
# With NET_E2E_RELAY="RELAY_PROGRAM LOSS MIN_MS MAX_MS" the client reaches
# the host through the lossy relay (bench/net's net_relay), each datagram
# held MIN_MS to MAX_MS each way and LOSS of them lost: the same game, as
# far apart as players across a continent.
# With "kill" the client's program is killed instead: the host's game ends
# within seconds, with the desktop back and a message naming ship 2's
# machine, and exit code 1. With "stall" the client's program is stopped
# and Escape pressed on the host while its game waits for the client: the
# host's game ends at once, with exit code 0 and not the silence's message;
# the client, let go again, ends with exit code 0 at the host's Escape.
#
# With E2E_SCREENSHOT_DIR set, both machines' pictures are kept there.
source "$(dirname "$0")/lib.sh"
ending=escape
for arg; do
  case $arg in *=*) ;; *) ending=$arg ;; esac
done


# --- Two machines: a display and a game each ---------------------------------
declare -A DISPLAYS GAMES OPTIONS OX OY
for m in host client; do
  mkdir -p "$E2E_TMP/$m"
  xvfb_start "$E2E_TMP/$m" 1024x768x24 2>"$E2E_TMP/$m/xvfb.err" || e2e_fail "$(cat "$E2E_TMP/$m/xvfb.err")"
  E2E_PIDS+=("$XVFB_PID")
  DISPLAYS[$m]=$DISPLAY
  e2e_no_key_repeat
  (
    rc=0
    XDG_DATA_HOME="$E2E_TMP/$m/data" "$SKIRMORA_GAME" >"$E2E_TMP/$m/game.out" 2>"$E2E_TMP/$m/game.err" || rc=$?
    echo "$rc" >"$E2E_TMP/$m/game.rc"
  ) 2>"$E2E_TMP/$m/wrapper.err" &
  GAMES[$m]=$!
  E2E_PIDS+=("${GAMES[$m]}")
done
unset XVFB_PID  # both servers are stopped by the clean-up, not by lib.sh's failure report
# Works on machine $1: its display, and its Options dialog once found.
on() {
  DISPLAY=${DISPLAYS[$1]}
  E2E_OPTIONS=${OPTIONS[$1]:-} E2E_OX=${OX[$1]:-} E2E_OY=${OY[$1]:-}
}
alive() { [ ! -s "$E2E_TMP/$1/game.rc" ]; }
ended() { ! alive "$1"; }
type_into() {  # type_into X Y TEXT: replaces a text box's contents
  e2e_click_options "$1" "$2"
  xdotool key ctrl+a BackSpace type "$3"
}
# Boxes of the dialog, x y w h from its corner: the Hot seat page's "Show
# FPS", the Multiplay page's status line and the first letters of that line.
FPS_BOX=(22 120 80 16)
STATUS_BOX=(22 238 280 22)
STATUS_START=(22 238 60 22)

# Each machine's dialog: "Show FPS" cleared on the Hot seat page (the counter
# is each machine's own), then the Multiplay page. Every step is waited for
# on the screen, so that $E2E_TMP/$m/ready.png shows that page's status line
# as it opens.
open_multiplay_page() {
  local m=$1 dir="$E2E_TMP/$1"
  on "$m"
  e2e_options_origin
  OPTIONS[$m]=$E2E_OPTIONS OX[$m]=$E2E_OX OY[$m]=$E2E_OY
  e2e_wait_painted "$E2E_OPTIONS" 20
  cp "$E2E_TMP/still.png" "$dir/opening.png"
  e2e_click_options 80 91  # "Hot seat mode"
  e2e_wait_options_unlike "$dir/opening.png" "${FPS_BOX[@]}" 10 "the $m's Hot seat page"
  cp "$E2E_TMP/still.png" "$dir/hotseat.png"
  e2e_click_options 30 128  # "Show FPS" off
  e2e_wait_options_unlike "$dir/hotseat.png" "${FPS_BOX[@]}" 10 "the $m's Show FPS to clear"
  cp "$E2E_TMP/still.png" "$dir/no-fps.png"
  e2e_click_options 220 91  # "Multiplay game"
  e2e_wait_options_unlike "$dir/no-fps.png" "${STATUS_BOX[@]}" 10 "the $m's Multiplay page"
  cp "$E2E_TMP/still.png" "$dir/ready.png"
}

# --- The host: custom port, "Start server" ------------------------------------
# A port for the game other than the default one, which a player's own game on
# this machine may be using, and below the range the system hands out by
# itself. Another program may still take it first: the host then refuses it
# on its status line and the test tries another. Only once the host's own
# process holds the port does the client get it.
read -r port_low _ </proc/sys/net/ipv4/ip_local_port_range
[ "$port_low" -gt 11000 ] || port_low=65536
free_port() {
  local p
  for _ in $(seq 100); do
    p=$((10000 + RANDOM % (port_low - 10000)))
    [ "$p" != 26112 ] && ! ss -Huan "sport = :$p" | grep -q . && echo "$p" && return 0
  done
  e2e_fail "no free UDP port found below $port_low"
}
open_multiplay_page host
host_game=$(pgrep -P "${GAMES[host]}" | head -n1)
host_holds_port() { ss -Huanp "sport = :$port" | grep -q "pid=$host_game,"; }
e2e_click_options 38 158  # the server's "Custom Port"
answered="$E2E_TMP/host/ready.png"
for try in 1 2 3 4 5; do
  port=$(free_port)
  type_into 190 152 "$port"
  e2e_click_options 348 131  # "Start server"
  e2e_wait_options_unlike "$answered" "${STATUS_BOX[@]}" 15 "the host's status to answer Start server on port $port"
  cp "$E2E_TMP/still.png" "$E2E_TMP/host/answer$try.png"
  answered="$E2E_TMP/host/answer$try.png"
  host_holds_port && break
  echo "port $port: taken by another program first, the host refused it"
done
host_holds_port || e2e_fail "the host holds none of the ports it was given: $(ss -Huanp "sport = :$port")"
alive host || e2e_fail "the host ended: $(cat "$E2E_TMP/host/game.err")"

# --- The client: address, custom port, "Connect" -----------------------------
join_port=$port
if [ -n "${NET_E2E_RELAY:-}" ]; then
  read -r relay_program loss min_ms max_ms <<<"$NET_E2E_RELAY"
  join_port=$(free_port)
  "$relay_program" "$join_port" "$port" 170 "$loss" 0 "$min_ms" "$max_ms" >"$E2E_TMP/relay.out" &
  E2E_PIDS+=("$!")
fi
open_multiplay_page client
type_into 118 216 127.0.0.1
e2e_click_options 207 222  # the client's "Custom Port"
type_into 348 216 "$join_port"
e2e_click_options 376 251  # "Connect"

# The host's status line changes once the client has its ship; the client's
# then starts "Connected" instead of "Client status" (which "Connecting to"
# shares with "Ready to connect").
on host
e2e_wait_options_unlike "$answered" "${STATUS_BOX[@]}" 15 "the client to join the host"
e2e_keep "$E2E_TMP/still.png" host-dialog.png
on client
e2e_wait_options_unlike "$E2E_TMP/client/ready.png" "${STATUS_START[@]}" 15 "the client's status to show it connected"
e2e_keep "$E2E_TMP/still.png" client-dialog.png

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
# NumPad Enter; the client's ship 2 with A and Space. The keys stay down
# until the host's screen shows both ships turned at their corners and shots
# flying elsewhere: the client's keys have come through the network too.
held=(host 83 host 104 client 38 client 65)
for ((k = 0; k < ${#held[@]}; k += 2)); do
  on "${held[k]}"
  e2e_key_down "${held[k + 1]}"
done
both_act() {
  local now="$E2E_TMP/host/acting.png" start="$E2E_TMP/host/start.png" one two all
  e2e_screenshot "$now"
  one=$(e2e_box_diff "$start" "$now" 128 128 45 45)
  two=$(e2e_box_diff "$start" "$now" 852 128 45 45)
  all=$(compare -metric AE "$start" "$now" null: 2>&1 || true)
  [ "$one" -gt 50 ] && [ "$two" -gt 50 ] && [ $((all - one - two)) -gt 20 ]
}
on host
e2e_wait_for 15 "both ships to turn and fire on the host's screen" both_act
for ((k = 0; k < ${#held[@]}; k += 2)); do
  on "${held[k]}"
  e2e_key_up "${held[k + 1]}"
done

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
  # Killed, it says nothing more: the host hears it go quiet.
  grep -Eq "^skirmora: Lost the connection to ship 2's machine \(127\.0\.0\.1:[0-9]+\) at frame [0-9]+$" \
    "$E2E_TMP/host/game.err" || e2e_fail "the host's message does not name ship 2's machine: $(cat "$E2E_TMP/host/game.err")"
  on host
  e2e_has_game_window && e2e_fail "the host's game window is still up"
  echo "PASS: a machine gone ends the game, naming it"
  exit 0
fi

if [ "$ending" = stall ]; then
  # --- The client stops: Escape on the waiting host ends the game at once -----
  # Ship 1 turns while the host's NumPad 4 is held, so its picture changes
  # with every frame the host plays and stands still once the host waits.
  on host
  e2e_key_down 83
  turning() {
    e2e_screenshot "$E2E_TMP/host/turning.png"
    [ "$(e2e_box_diff "$E2E_TMP/host/end.png" "$E2E_TMP/host/turning.png" 128 128 45 45)" -gt 50 ]
  }
  e2e_wait_for 10 "ship 1 to turn on the host's screen" turning
  client_game=$(pgrep -P "${GAMES[client]}" | head -n1)
  kill -STOP "$client_game"
  e2e_wait_still 128 128 45 45 10 "the host's game to wait for the stopped client"
  # After a second of it, the screen says what it waits for, the game still behind.
  says_waiting() {
    e2e_screenshot "$E2E_TMP/host/waiting.png"
    [ "$(e2e_box_diff "$E2E_TMP/host/turning.png" "$E2E_TMP/host/waiting.png" 300 370 424 30)" -gt 100 ] &&
      [ "$(e2e_box_diff "$E2E_TMP/host/turning.png" "$E2E_TMP/host/waiting.png" 852 128 45 45)" -lt 50 ]
  }
  e2e_wait_for 5 "the host to show that it waits" says_waiting
  e2e_keep "$E2E_TMP/host/waiting.png" host-waiting.png
  # Ended by the silence, three seconds on, it would say so with exit code 1.
  e2e_hold_until 9 10 "the host to end on Escape" ended host
  e2e_key_up 83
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
e2e_hold_until 9 15 "the client to end on Escape" ended client
for m in host client; do
  e2e_wait_for 15 "the $m to end" ended "$m"
  rc=$(cat "$E2E_TMP/$m/game.rc")
  [ "$rc" = 0 ] || e2e_fail "the $m ended with exit code $rc: $(cat "$E2E_TMP/$m/game.err")"
done

# --- Each machine recorded the game it played --------------------------------
# The confirmed frames, played again on the same machine eight times as fast,
# end on the picture the game came to rest on; the header says which side
# of the game the machine was (its kind, byte 30: 1 host, 2 client).
declare -A KIND=([host]=1 [client]=2)
for m in host client; do
  recordings="$E2E_TMP/$m/data/skirmora/recordings"
  mapfile -t found < <(ls "$recordings" 2>/dev/null)
  [ "${#found[@]}" = 1 ] || e2e_fail "not one recording on the $m: ${found[*]:-none}"
  recording="$recordings/${found[0]}"
  kind=$(od -An -tu1 -j30 -N1 "$recording" | tr -d ' ')
  [ "$kind" = "${KIND[$m]}" ] || e2e_fail "the $m's recording is of kind $kind, not ${KIND[$m]}"
  on "$m"
  e2e_launch --watch "$recording"
  e2e_wait_game_window 20
  e2e_wait_game_picture 20
  e2e_key_hold 17  # 8
  at_end() {
    e2e_screenshot "$E2E_TMP/$m/watched.png"
    [ "$(e2e_box_diff "$E2E_TMP/$m/end.png" "$E2E_TMP/$m/watched.png" 0 0 1024 745)" = 0 ]
  }
  e2e_wait_for 30 "the $m's recording to end on its game's last picture" at_end
  e2e_keep "$E2E_TMP/$m/watched.png" "$m-watched.png"
  e2e_escape
  rc=$(e2e_wait_exit 10)
  [ "$rc" = 0 ] || e2e_fail "watching the $m's recording: exit code $rc: $(cat "$E2E_TMP/game.err")"
done
echo "PASS: two machines played one game, and each recorded it"
