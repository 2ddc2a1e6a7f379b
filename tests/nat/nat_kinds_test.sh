#!/usr/bin/env bash
# The NAT rig itself: each kind of home router maps and filters as its name
# says, a hole punched between two homes opens exactly where no fully
# random NAT is involved, and coturn relays for the run's user only. The
# games across NATs (nat_play_test.sh) rest on all of it.
#   NAT_PROBE   the probe program (CTest passes it)
source "$(dirname "$0")/lib.sh"
nat_require_root turnserver turnutils_uclient turnutils_peer
[ -x "${NAT_PROBE:-}" ] || nat_fail "NAT_PROBE must name the nat_probe program"
nat_init

SERVER=203.0.113.10
OTHER_SERVER=203.0.113.20  # a second address of the server: a second destination
nat_internet
nat_server srv "$SERVER" "$OTHER_SERVER"
# Two homes of each kind, so that every pairing of kinds can be tried.
nat_home ei1 ei 203.0.113.1 192.0.2.0/26
nat_home ei2 ei 203.0.113.2 192.0.2.64/26
nat_home apd1 apd 203.0.113.3 192.0.2.128/26
nat_home apd2 apd 203.0.113.4 192.0.2.192/26
nat_home rnd1 random 203.0.113.5 198.51.100.0/26
nat_home rnd2 random 203.0.113.6 198.51.100.64/26
HOMES=(ei1 ei2 apd1 apd2 rnd1 rnd2)
for home in "${HOMES[@]}"; do
  nat_machine "$home" "$home-pc"
done
nat_turn_start srv "$SERVER" "$OTHER_SERVER"
nat_spawn srv "$NAT_TMP/reflect.out" "$NAT_TMP/reflect.err" \
  "$NAT_PROBE" reflect 100 "$SERVER:4000" 4001 "$OTHER_SERVER:4000"

FAILURES=()
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    printf '  ok    %-58s %s\n' "$1" "$3"
  else
    printf '  FAIL  %-58s %s (wanted: %s)\n' "$1" "$3" "$2"
    FAILURES+=("$1")
  fi
}

echo "Mapping: one socket's datagrams to two STUN destinations"
for home in "${HOMES[@]}"; do
  out=$(nat_in "$home-pc" "$NAT_PROBE" stun 40000 "$SERVER:$NAT_TURN_PORT" "$OTHER_SERVER:$NAT_TURN_PORT") || true
  first=$(awk 'NR == 1 && $1 == "mapped" { print $3 }' <<<"$out")
  second=$(awk 'NR == 2 && $1 == "mapped" { print $3 }' <<<"$out")
  check "$home: seen at the router's address" "${NAT_ADDRESS[$home]} ${NAT_ADDRESS[$home]}" "${first%:*} ${second%:*}"
  if [ "${NAT_KIND[$home]}" = random ]; then
    [ "${first#*:}" != "${second#*:}" ] && differ=yes || differ=no
    check "$home: a port of its own for each destination" yes "$differ"
  else
    check "$home: the machine's own port, whatever the destination" "40000 40000" "${first#*:} ${second#*:}"
  fi
done

# Every kind, ei too, lets in only the answer from the very address and port
# asked: that is what keeps an ei home from punching through to a random
# one, whose datagrams come from a port nobody learnt.
echo "Filtering: answers from the address asked, another port of it, another address"
for home in "${HOMES[@]}"; do
  heard=$(nat_in "$home-pc" "$NAT_PROBE" ask 40001 "$SERVER:4000" | awk '{ print $2 }' | paste -sd' ') || true
  check "$home: lets in only the answer from where it sent" same "$heard"
done

# The second machine waits before it sends, so the first one's datagrams
# reach its router before any hole is there: the worst order for punching.
echo "Punching: both send to the other's STUN-mapped address"
pair=0
punch() {  # punch HOME HOME EXPECTED
  local port=$((41000 + pair)) a="$NAT_TMP/punch$pair.$1" b="$NAT_TMP/punch$pair.$2" pa pb ra=0 rb=0
  pair=$((pair + 1))
  nat_spawn "$1-pc" "$a.out" "$a.err" "$NAT_PROBE" punch "$port" "$SERVER:$NAT_TURN_PORT" "$a" "$b" 0
  pa=$NAT_PID
  nat_spawn "$2-pc" "$b.out" "$b.err" "$NAT_PROBE" punch "$port" "$SERVER:$NAT_TURN_PORT" "$b" "$a" 300
  pb=$NAT_PID
  wait "$pa" || ra=$?
  wait "$pb" || rb=$?
  local result="not punched"
  [ "$ra" = 0 ] && [ "$rb" = 0 ] && result=punched
  check "${NAT_KIND[$1]}-${NAT_KIND[$2]} ($1 first, $2 after 300 ms)" "$3" "$result"
  [ "$result" = "$3" ] || sed 's/^/        /' "$a.out" "$b.out" "$a.err" "$b.err"
}
punch ei1 ei2 punched
punch ei1 apd1 punched
punch apd2 ei2 punched
punch apd1 apd2 punched
punch ei1 rnd1 "not punched"
punch rnd2 apd1 "not punched"
punch rnd1 rnd2 "not punched"

# coturn relays for the user and password made up for this run, from behind
# the NAT that needs it most, and for no one else.
echo "Relay: coturn from behind a random NAT"
nat_spawn srv "$NAT_TMP/peer.out" "$NAT_TMP/peer.err" turnutils_peer -L "$OTHER_SERVER" -p 3480
relay() {  # relay PASSWORD: how many of 5 datagrams came back through the relay
  nat_in rnd1-pc timeout 20 turnutils_uclient -n 5 -c -e "$OTHER_SERVER" -r 3480 \
    -u "$NAT_TURN_USER" -w "$1" -p "$NAT_TURN_PORT" "$SERVER" 2>&1 |
    sed -n 's/.*tot_recv_msgs=\([0-9]*\).*/\1/p' | tail -n 1
}
got=$(relay "$NAT_TURN_PASSWORD") || true
check "the run's user: datagrams back through the relay" 5 "${got:-0}"
got=$(relay "not-$NAT_TURN_PASSWORD") || true
check "a wrong password: nothing relayed" 0 "${got:-0}"

[ ${#FAILURES[@]} = 0 ] || nat_fail "${#FAILURES[@]} of the rig's checks failed: ${FAILURES[*]}"
echo "PASS"
