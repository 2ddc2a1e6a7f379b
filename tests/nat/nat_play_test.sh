#!/usr/bin/env bash
# Whole games of the replay tool between homes behind NATs of every kind,
# met through the real meeting server and helped by coturn on the rig's
# internet: the host registers and reads out its invite code, each client
# joins by that code, and each machine says which path it got. Every
# machine's trace must be the hot-seat game of all machines' keys. Pairs
# behind endpoint-independent mappings (ei, apd) punch through or meet
# straight, anything behind a fully random NAT goes through the relay, two
# machines of one home meet straight.
#
#   nat_play_test.sh [BUILD_DIR]
# The programs come from SKIRMORA_REPLAY, SKIRMORA_MEET, NAT_PROBE and
# NAT_GAME (CTest passes them), or else from BUILD_DIR.
source "$(dirname "$0")/lib.sh"
nat_require_root turnserver
build=${1:-}
SKIRMORA_REPLAY=${SKIRMORA_REPLAY:-$build/game/skirmora-replay}
SKIRMORA_MEET=${SKIRMORA_MEET:-$build/game/skirmora-meet}
NAT_PROBE=${NAT_PROBE:-$build/tests/nat/nat_probe}
NAT_GAME=${NAT_GAME:-$build/tests/nat/nat_game}
for program in SKIRMORA_REPLAY SKIRMORA_MEET NAT_PROBE NAT_GAME; do
  [ -x "${!program}" ] || nat_fail "no program ${!program}: give the build folder, or set $program"
  declare "$program=$(realpath "${!program}")"  # the hot-seat game runs from another folder
done
nat_init
# A game that goes out of step writes itself down: into the run's folder.
export XDG_STATE_HOME="$NAT_TMP/state"

SERVER=203.0.113.10
MEET_PORT=26113
FRAMES=1500
GAME_SECONDS=100  # from the host's start to every machine's end, per game

nat_internet
nat_server srv "$SERVER"
nat_home ei1 ei 203.0.113.1 192.0.2.0/26
nat_home ei2 ei 203.0.113.2 192.0.2.64/26
nat_home apd1 apd 203.0.113.3 192.0.2.128/26
nat_home apd2 apd 203.0.113.4 192.0.2.192/26
nat_home rnd1 random 203.0.113.5 198.51.100.0/26
nat_home rnd2 random 203.0.113.6 198.51.100.64/26
for home in ei1 ei2 apd1 apd2 rnd1 rnd2; do
  nat_machine "$home" "$home-a"
done
nat_machine ei1 ei1-b
nat_turn_start srv "$SERVER"
nat_spawn srv "$NAT_TMP/meet.out" "$NAT_TMP/meet.err" "$SKIRMORA_MEET" --port "$MEET_PORT"
nat_wait_for 10 grep -q "^listening on" "$NAT_TMP/meet.err" ||
  nat_fail "skirmora-meet did not start: $(cat "$NAT_TMP/meet.err")"
# What every machine is told of the servers. The TURN user and password are
# this run's: the game has none of its own.
SERVERS=(--meet "$SERVER:$MEET_PORT" --stun "$SERVER:$NAT_TURN_PORT" --turn "$SERVER:$NAT_TURN_PORT"
  --turn-user "$NAT_TURN_USER" --turn-password "$NAT_TURN_PASSWORD")
# A TURN allocation's answer names the machine's mapped address too, so with
# a relay at hand punching would not show whether plain STUN finds it.
STUN_ONLY=(--meet "$SERVER:$MEET_PORT" --stun "$SERVER:$NAT_TURN_PORT")
GAME_SERVERS=("${SERVERS[@]}")

now() { echo "${EPOCHREALTIME//[!0-9]/}"; }
seconds() { printf '%d.%02d' $(($1 / 1000000)) $(($1 % 1000000 / 10000)); }

# One game's machines: 0 is the host.
G_NAME=() G_PID=() G_DIR="" G_START=() G_PATHS=() G_TIMES=() G_SEEN=()
G_DEADLINE=0

# Notes each path line that appeared since last time, and when.
note_paths() {
  local i line n
  for i in "${!G_PID[@]}"; do
    n=0
    [ -f "$G_DIR/machine$i.err" ] || continue
    while IFS= read -r line; do
      [[ $line == "path "* ]] || continue
      n=$((n + 1))
      [ "$n" -gt "${G_SEEN[i]}" ] || continue
      G_PATHS[i]+="${G_PATHS[i]:+,}${line#path }"
      G_TIMES[i]+="${G_TIMES[i]:+,}$(seconds $(($(now) - G_START[i])))"
      G_SEEN[i]=$n
    done <"$G_DIR/machine$i.err"
  done
}

running() { kill -0 "${G_PID[$1]}" 2>/dev/null; }

# Waits, noting paths, until machine I's stderr has a line matching PATTERN;
# false when the machine ended first or the game's time is up.
wait_line() {
  local i=$1 pattern=$2
  while [ "$(now)" -lt "$G_DEADLINE" ]; do
    note_paths
    grep -qs -- "$pattern" "$G_DIR/machine$i.err" && return 0
    running "$i" || { note_paths; grep -qs -- "$pattern" "$G_DIR/machine$i.err"; return; }
    sleep 0.02
  done
  return 1
}

start_machine() {  # start_machine I MACHINE ARGS...
  local i=$1 machine=$2
  shift 2
  G_NAME[i]=$machine G_PATHS[i]="" G_TIMES[i]="" G_SEEN[i]=0
  G_START[i]=$(now)
  nat_spawn "$machine" "$G_DIR/machine$i.jsonl" "$G_DIR/machine$i.err" \
    "$SKIRMORA_REPLAY" "$G_DIR/machine$i.scn" "$@" "${GAME_SERVERS[@]}"
  G_PID[i]=$NAT_PID
}

TABLE=()
FAILURES=()
game=0

# play NAME HOST HOST_PATHS CLIENT CLIENT_PATHS [CLIENT CLIENT_PATHS]
# A machine's expected paths are a pattern per path line, in the order the
# clients joined (the host has one per client).
play() {
  local name=$1 expected=() i rc code ok=yes problems=""
  shift
  G_NAME=() G_PID=() G_START=() G_PATHS=() G_TIMES=() G_SEEN=()
  game=$((game + 1))
  G_DIR="$NAT_TMP/game$game"
  mkdir -p "$G_DIR"
  local ships=$(($# / 2))
  "$NAT_GAME" "$G_DIR" "$ships" "$FRAMES" "$game" || nat_fail "nat_game could not write the game"
  G_DEADLINE=$(($(now) + GAME_SECONDS * 1000000))

  start_machine 0 "$1" --host-code
  expected[0]=$2
  shift 2
  if wait_line 0 "^invite "; then
    code=$(awk '$1 == "invite" { print $2; exit }' "$G_DIR/machine0.err")
    # Each client once the one before flies its ship: a client flies the
    # next free ship, and its script presses that ship's keys.
    for ((i = 1; i < ships; i++)); do
      start_machine "$i" "$1" --join "$code" --net-stats
      expected[i]=$2
      shift 2
      wait_line "$i" "^{\"ship\": $((i + 1))}" || break
    done
  fi
  while [ "$(now)" -lt "$G_DEADLINE" ]; do
    note_paths
    local alive=0
    for i in "${!G_PID[@]}"; do
      running "$i" && alive=1
    done
    [ "$alive" = 0 ] && break
    sleep 0.05
  done
  note_paths
  [ "${#G_PID[@]}" = "$ships" ] || problems+=" only ${#G_PID[@]} of $ships machines started;"

  (cd "$G_DIR" && "$SKIRMORA_REPLAY" merged.scn >merged.jsonl 2>merged.err) ||
    nat_fail "the hot-seat game does not play: $(cat "$G_DIR/merged.err")"
  for i in "${!G_PID[@]}"; do
    rc=0
    if running "$i"; then
      kill "${G_PID[i]}" 2>/dev/null
      rc=timeout
    fi
    local status=0
    wait "${G_PID[i]}" || status=$?
    [ "$rc" = timeout ] || rc=$status
    local trace=same
    cmp -s "$G_DIR/merged.jsonl" "$G_DIR/machine$i.jsonl" || trace=differs
    local role=host
    [ "$i" = 0 ] || role="client $i"
    local home=${G_NAME[i]%-*}
    TABLE+=("$(printf '%-16s %-8s %-7s %-9s %-15s %-11s %-7s %s' "$name" "${G_NAME[i]}" \
      "${NAT_KIND[$home]}" "$role" "${G_PATHS[i]:-none}" "${G_TIMES[i]:--}" "$rc" "$trace")")
    # Every path as expected, every machine ended well with the hot-seat game.
    local want got k
    IFS=, read -ra want <<<"${expected[i]}"
    IFS=, read -ra got <<<"${G_PATHS[i]}"
    [ "${#got[@]}" = "${#want[@]}" ] || problems+=" ${G_NAME[i]}: ${#got[@]} paths, not ${#want[@]};"
    for k in "${!want[@]}"; do
      [[ ${got[k]:-none} =~ ^(${want[k]})$ ]] || problems+=" ${G_NAME[i]}: path ${got[k]:-none}, not ${want[k]};"
    done
    [ "$rc" = 0 ] || problems+=" ${G_NAME[i]} ended with $rc: $(grep -v '^path \|^invite \|^{' "$G_DIR/machine$i.err" | grep -v '^$' | tail -n 2 | tr '\n' ' ');"
    [ "$trace" = same ] || problems+=" ${G_NAME[i]}'s trace is not the hot-seat game's;"
  done
  if [ -n "$problems" ]; then
    FAILURES+=("$name:$problems")
  else
    rm -f "$G_DIR"/*.jsonl  # megabytes each; kept only for a game that failed
  fi
}

play "ei-ei" ei1-a "direct|punched" ei2-a "direct|punched"
GAME_SERVERS=("${STUN_ONLY[@]}")
play "ei-ei, no TURN" ei1-a punched ei2-a punched
GAME_SERVERS=("${SERVERS[@]}")
play "ei-apd" ei1-a "direct|punched" apd1-a "direct|punched"
play "apd-apd" apd1-a "direct|punched" apd2-a "direct|punched"
play "ei-random" ei2-a relay rnd1-a relay
play "random-random" rnd1-a relay rnd2-a relay
play "one home" ei1-a direct ei1-b direct
play "three homes" ei1-a "direct|punched,relay" apd2-a "direct|punched" rnd2-a relay

printf '%-16s %-8s %-7s %-9s %-15s %-11s %-7s %s\n' game machine nat role path seconds exit trace
printf '%s\n' "${TABLE[@]}"
echo "(seconds: from the machine's start to each path line; the host's wait for its clients included)"
if [ ${#FAILURES[@]} -gt 0 ]; then
  printf '  %s\n' "${FAILURES[@]}" >&2
  nat_fail "${#FAILURES[@]} of $game games were not as they should be"
fi
echo "PASS"
