#!/usr/bin/env bash
# Figures of network play, from two skirmora-replay machines on 127.0.0.1
# paced at 75 frames a second: the input delay, the stalls (frames whose
# controls came in after their 1/75 s slot, and the time lost past the
# slots; see NetStats in src/net/session.h), the bytes each machine sent and
# received a second, directly and through the lossy relay; and the CPU a
# frame costs with the network against the same game hot seat, flat out.
#   lockstep.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$(cd "$1" && pwd) seconds=${2:-20}
replay=$build/game/skirmora-replay relay=$build/bench/net/net_relay
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=$((seconds * 75))

# Both ships fly and fire all the time, changing keys every second.
{
  echo "ships 2"; echo "random 0.11 0.52 0.93 0.27"; echo "frames $frames"
  for ((f = 1; f <= frames; f += 75)); do echo "keys $f 72 156 $([ $((f % 150)) -eq 1 ] && echo 75 || echo 77)"; done
} >"$work/host.scn"
{
  echo "frames $frames"
  for ((f = 1; f <= frames; f += 75)); do echo "keys $f 17 57 $([ $((f % 150)) -eq 1 ] && echo 30 || echo 32)"; done
} >"$work/client.scn"

port() { echo $((20000 + RANDOM % 30000)); }  # a collision only costs a rerun

game() {  # game NAME [relay]
  local p; p=$(port)
  local join=$p
  if [ "${2:-}" = relay ]; then
    join=$(port)
    "$relay" "$join" "$p" $((seconds * 3 + 10)) >"$work/$1.relay" &
    local relay_pid=$!
  fi
  "$replay" "$work/host.scn" --host "$p" --fps 75 --net-stats >/dev/null 2>"$work/$1.host" &
  local host=$!
  "$replay" "$work/client.scn" --join "127.0.0.1:$join" --fps 75 --net-stats >/dev/null 2>"$work/$1.client"
  wait $host
  [ -n "${relay_pid:-}" ] && kill "$relay_pid" 2>/dev/null || true
  echo "$1 host:   $(tail -1 "$work/$1.host")"
  echo "$1 client: $(tail -1 "$work/$1.client")"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
game loopback
[ "${SKIP_RELAY:-}" ] || game relay relay

# CPU per frame, flat out: the merged game hot seat, then over the network,
# each at two lengths, so that the start-up (pictures, the rules'
# fingerprint) drops out of the difference.
scripts() {  # scripts FRAMES
  local n=$1
  {
    echo "ships 2"; echo "random 0.11 0.52 0.93 0.27"; echo "frames $n"
    for ((f = 1; f <= n; f += 75)); do
      echo "keys $f 72 156 17 57 $([ $((f % 150)) -eq 1 ] && echo 75 30 || echo 77 32)"
    done
  } >"$work/merged$n.scn"
  sed "s/^frames .*/frames $n/" "$work/host.scn" >"$work/host$n.scn"
}
cpu() { /usr/bin/time -f "%U %S" -o "$work/t" "$@" >/dev/null 2>/dev/null; awk '{ print $1 + $2 }' "$work/t"; }
net_cpu() {  # the host's CPU for a game of FRAMES
  local p; p=$(port)
  "$replay" "$work/client.scn" --join "127.0.0.1:$p" >/dev/null 2>&1 &
  local client=$!
  cpu "$replay" "$work/host$1.scn" --host "$p"
  wait $client || true
}
short=1500 long=15000
scripts $short; scripts $long
hot_short=$(cpu "$replay" "$work/merged$short.scn") hot_long=$(cpu "$replay" "$work/merged$long.scn")
net_short=$(net_cpu $short) net_long=$(net_cpu $long)
awk -v hs="$hot_short" -v hl="$hot_long" -v ns="$net_short" -v nl="$net_long" -v d=$((long - short)) 'BEGIN {
  hot = (hl - hs) / d * 1e6; net = (nl - ns) / d * 1e6
  printf "CPU a frame, flat out: hot seat %.1f us, network host %.1f us: %.1f us added by the network\n", hot, net, net - hot
}'
