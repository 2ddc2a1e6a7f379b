#!/usr/bin/env bash
# Two real game programs in two homes behind NATs play one game joined by
# invite code, the way two players across the internet do: each machine has
# its own X server and settings naming the rig's meeting server and coturn.
# The host presses "Start server" and reads its code out (from standard
# error); the client types the code in "IP" and presses "Connect"; once the
# client's status says it is in, the host's START starts the game on both.
# Each player turns and fires from their own keyboard, both pictures are the
# same once all is still, and Escape on the client ends both with exit code
# 0. The host's router counts where the game's datagrams went while it ran:
# behind an ei and a fully random NAT (NAT_REAL_HOMES=ei-random, the
# default) only the relay gets through; behind two ei NATs (ei-ei) a hole is
# punched and nothing of the game goes through the server.
#
#   nat_real_test.sh [BUILD_DIR]
# The programs come from SKIRMORA_GAME, SKIRMORA_MEET and NAT_PROBE (CTest
# passes them), or else from BUILD_DIR. With E2E_SCREENSHOT_DIR set, both
# machines' dialogs and games are kept there, named after the homes.
here=$(dirname "$0")
source "$here/../e2e/lib.sh"
source "$here/lib.sh"
nat_require_root turnserver Xvfb xdotool xset import compare
build=${1:-}
SKIRMORA_GAME=${SKIRMORA_GAME:-$build/game/skirmora}
SKIRMORA_MEET=${SKIRMORA_MEET:-$build/game/skirmora-meet}
NAT_PROBE=${NAT_PROBE:-$build/tests/nat/nat_probe}
for program in SKIRMORA_GAME SKIRMORA_MEET NAT_PROBE; do
  [ -x "${!program}" ] || nat_fail "no program ${!program}: give the build folder, or set $program"
done
homes=${NAT_REAL_HOMES:-ei-random}
case $homes in
  ei-random) client_kind=random path=relay ;;
  ei-ei) client_kind=ei path=punched ;;
  *) nat_fail "NAT_REAL_HOMES must be ei-random or ei-ei, not $homes" ;;
esac
nat_init
# One folder for the run: the e2e helpers' pictures go with the rig's logs,
# and the rig's clean-up, which ends every process in its namespaces (the X
# servers and games too), removes both.
rm -rf "$E2E_TMP"
E2E_TMP="$NAT_TMP/e2e"
mkdir -p "$E2E_TMP"
mkdir -m 700 "$E2E_TMP/runtime"
export XDG_RUNTIME_DIR="$E2E_TMP/runtime"

SERVER=203.0.113.10
MEET_PORT=26113
HOST_WAN=203.0.113.1
CLIENT_WAN=203.0.113.2
nat_internet
nat_server srv "$SERVER"
nat_home hosthome ei "$HOST_WAN" 192.0.2.0/26
nat_home clienthome "$client_kind" "$CLIENT_WAN" 198.51.100.0/26
nat_machine hosthome host
nat_machine clienthome client
nat_turn_start srv "$SERVER"
nat_spawn srv "$NAT_TMP/meet.out" "$NAT_TMP/meet.err" "$SKIRMORA_MEET" --port "$MEET_PORT"
nat_wait_for 10 grep -qs "^listening on" "$NAT_TMP/meet.err" ||
  nat_fail "skirmora-meet did not start: $(cat "$NAT_TMP/meet.err")"

# What leaves the host's home for the server and for the other home, counted
# as its router forwards it.
nat_in hosthome nft -f - <<EOF
table ip watch {
  counter to_server {}
  counter to_other_home {}
  chain forward {
    type filter hook forward priority filter; policy accept;
    iifname "lan" ip daddr $SERVER counter name "to_server"
    iifname "lan" ip daddr $CLIENT_WAN counter name "to_other_home"
  }
}
EOF
sent() { nat_in hosthome nft list counter ip watch "$1" | awk '$1 == "packets" { print $2 }'; }

# --- Two machines: a display, settings and a game each ------------------------
declare -A DISPLAYS OPTIONS OX OY
# Works on machine $1: its display, and its Options dialog once found.
on() {
  X_MACHINE=$1
  DISPLAY=${DISPLAYS[$1]}
  E2E_OPTIONS=${OPTIONS[$1]:-} E2E_OX=${OX[$1]:-} E2E_OY=${OY[$1]:-}
}
export DISPLAY
# A display is reached from its machine's namespace only, and so the X
# tools the e2e helpers call run there, on the machine last named by `on`.
xdotool() { nat_in "$X_MACHINE" xdotool "$@"; }
xwininfo() { nat_in "$X_MACHINE" xwininfo "$@"; }
xprop() { nat_in "$X_MACHINE" xprop "$@"; }
xset() { nat_in "$X_MACHINE" xset "$@"; }
import() { nat_in "$X_MACHINE" import "$@"; }
for m in host client; do
  dir="$E2E_TMP/$m"
  mkdir -p "$dir/home" "$dir/config/skirmora" "$dir/data" "$dir/state"
  mkdir -m 700 "$dir/runtime"
  cat >"$dir/config/skirmora/skirmora.conf" <<EOF
[Internet]
MeetServer=$SERVER:$MEET_PORT
StunServer=$SERVER:$NAT_TURN_PORT
TurnServer=$SERVER:$NAT_TURN_PORT
TurnUser=$NAT_TURN_USER
TurnPassword=$NAT_TURN_PASSWORD
EOF
  # The X server in the game's namespace, on the abstract socket alone, which
  # only that namespace sees. A socket file in /tmp/.X11-unix, which every
  # namespace shares, would replace any other of the same number: each
  # namespace counts from :0, so the other machine's, or that of a test
  # running outside the rig.
  nat_spawn "$m" /dev/null "$dir/xvfb.log" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -nolisten unix \
    -noreset 3>"$dir/display"
  nat_wait_for 10 test -s "$dir/display" || nat_fail "the $m's X server did not start: $(cat "$dir/xvfb.log")"
  DISPLAYS[$m]=":$(head -n1 "$dir/display")"
  on "$m"
  e2e_no_key_repeat
  (
    rc=0
    nat_in "$m" env DISPLAY="${DISPLAYS[$m]}" HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" \
      XDG_DATA_HOME="$dir/data" XDG_STATE_HOME="$dir/state" XDG_RUNTIME_DIR="$dir/runtime" \
      "$SKIRMORA_GAME" >"$dir/game.out" 2>"$dir/game.err" || rc=$?
    echo "$rc" >"$dir/game.rc"
  ) 2>"$dir/wrapper.err" &
done

alive() { [ ! -s "$E2E_TMP/$1/game.rc" ]; }
ended() { ! alive "$1"; }
keep() { e2e_keep "$1" "$homes-$2"; }
type_into() {  # type_into X Y TEXT: replaces a text box's contents
  e2e_click_options "$1" "$2"
  xdotool key ctrl+a BackSpace type "$3"
}
# Boxes of the dialog, x y w h from its corner: the Hot seat page's "Show
# FPS", and the Multiplay page's status line and the server's address box.
FPS_BOX=(22 120 80 16)
STATUS_BOX=(22 238 280 22)
CODE_BOX=(272 148 153 20)

# Each machine's dialog: "Show FPS" cleared on the Hot seat page (the counter
# is each machine's own, and the two pictures are to be the same), then the
# Multiplay page, each step waited for on the screen.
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

# --- The host: "Start server" on the default port, and its invite code --------
open_multiplay_page host
e2e_click_options 348 131  # "Start server"
has_code() { grep -q "^skirmora: invite code " "$E2E_TMP/host/game.err"; }
e2e_wait_for 20 "the host's invite code on its standard error" has_code
code=$(awk '$1 == "skirmora:" && $2 == "invite" { print $4; exit }' "$E2E_TMP/host/game.err")
[[ $code =~ ^[0-9A-Z]{3}-[0-9A-Z]{3}$ ]] || e2e_fail "the host's invite code is \"$code\""
# The line comes with the code beside the address and the status that the
# server waits for its players, which the client's joining changes; both are
# drawn at once.
e2e_wait_options_unlike "$E2E_TMP/host/ready.png" "${CODE_BOX[@]}" 10 "the host's code beside its address"
e2e_wait_still $((E2E_OX + STATUS_BOX[0])) $((E2E_OY + STATUS_BOX[1])) "${STATUS_BOX[@]:2}" 10 \
  "the host's status to show its server"
cp "$E2E_TMP/still.png" "$E2E_TMP/host/waiting.png"
keep "$E2E_TMP/host/waiting.png" host-code.png

# --- The client: the code in "IP", "Connect" -----------------------------------
open_multiplay_page client
type_into 118 216 "$code"
e2e_click_options 376 251  # "Connect"

# The host's status line changes once the client has its ship; by then the
# client's has gone through the steps of finding the path ("Asking the
# meeting server", "Trying a direct path", for the relay "Through the relay
# at") to "Connected, you fly ship 2".
on host
e2e_wait_options_unlike "$E2E_TMP/host/waiting.png" "${STATUS_BOX[@]}" 40 "the client to join the host by its code"
keep "$E2E_TMP/still.png" host-dialog.png
on client
e2e_wait_options_unlike "$E2E_TMP/client/ready.png" "${STATUS_BOX[@]}" 15 "the client's status to show it connected"
keep "$E2E_TMP/still.png" client-dialog.png
for m in host client; do
  alive "$m" || e2e_fail "the $m ended: $(cat "$E2E_TMP/$m/game.err")"
done

# --- START on the host: the game on both ----------------------------------------
on host
e2e_click_options 80 91    # "Hot seat mode"
e2e_click_options 384 260  # "START !!!"
for m in host client; do
  on "$m"
  e2e_wait_game_window 30
  e2e_wait_game_picture 30
  cp "$E2E_TMP/frame.png" "$E2E_TMP/$m/start.png"
done
to_server=$(sent to_server)
to_other_home=$(sent to_other_home)

# --- Each player turns and fires from their own keyboard ------------------------
# Raw X key codes: the host's ship 1 turns with NumPad 4 and fires with
# NumPad Enter; the client's ship 2 with A and Space. The keys stay down
# until the host's screen shows both ships turned at their corners and shots
# flying elsewhere: the client's keys have come across both NATs too.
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
e2e_wait_for 20 "both ships to turn and fire on the host's screen" both_act
for ((k = 0; k < ${#held[@]}; k += 2)); do
  on "${held[k]}"
  e2e_key_up "${held[k + 1]}"
done

# Nothing moves once the shots are gone; then both pictures are the same.
for m in host client; do
  on "$m"
  e2e_wait_still 0 0 1024 768 30 "the $m's picture to come to rest"
  cp "$E2E_TMP/still.png" "$E2E_TMP/$m/end.png"
  keep "$E2E_TMP/$m/end.png" "$m-game.png"
done
diff=$(compare -metric AE "$E2E_TMP/host/end.png" "$E2E_TMP/client/end.png" null: 2>&1 || true)
[ "$diff" = 0 ] || e2e_fail "the two machines show different pictures ($diff pixels differ)"
for corner in "128 128" "852 128"; do
  read -r x y <<<"$corner"
  n=$(e2e_box_diff "$E2E_TMP/host/start.png" "$E2E_TMP/host/end.png" "$x" "$y" 45 45)
  [ "$n" -gt 50 ] || e2e_fail "the ship at ($x, $y) did not turn ($n pixels changed)"
done

# --- The way the game went -------------------------------------------------------
# Frames go both ways many times a second; what else leaves the home while
# the game runs (the meeting server's and the relay's upkeep, a check of a
# pair that lost) is a handful of datagrams.
to_server=$(($(sent to_server) - to_server))
to_other_home=$(($(sent to_other_home) - to_other_home))
echo "while the game ran the host's home sent $to_server datagrams to the server, $to_other_home to the other home"
if [ "$path" = relay ]; then
  [ "$to_server" -ge 50 ] && [ "$to_other_home" -le 10 ] ||
    e2e_fail "the game did not go through the relay"
else
  [ "$to_other_home" -ge 50 ] && [ "$to_server" -le 10 ] ||
    e2e_fail "the game did not go straight between the homes"
fi

# --- Escape on the client ends the game on both ---------------------------------
on client
e2e_hold_until 9 15 "the client to end on Escape" ended client
for m in host client; do
  e2e_wait_for 15 "the $m to end" ended "$m"
  rc=$(cat "$E2E_TMP/$m/game.rc")
  [ "$rc" = 0 ] || e2e_fail "the $m ended with exit code $rc: $(cat "$E2E_TMP/$m/game.err")"
done
echo "PASS: two homes behind $homes NATs played one game by invite code, through the $path path"
