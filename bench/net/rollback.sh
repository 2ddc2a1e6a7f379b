#!/usr/bin/env bash
# Figures of network play: three skirmora-replay machines on 127.0.0.1, the
# clients' datagrams (and the host's to them) through the project's lossy
# relay, paced at 75 frames a second, for round trips of 0, 40, 100, 150
# and 250 ms (10 ms of jitter: each way is held half the round trip, give
# or take 2.5 ms) and 0, 5 and 10 % loss each way. The clients' controls
# reach each other through the host, so between clients a control travels
# the round trip. Each row is the median machine of one game of SECONDS:
#   fps        frames shown a second, start to end
#   rb/s       rollbacks a second; deepest: the most frames played again at once
#   rb us      main-thread CPU a shown frame spent playing frames again,
#              median and 99th percentile over all shown frames
#   KB/s       bytes a second each machine sent and received (ENet's count:
#              UDP payload, headers of our own and ENet's, without IP/UDP)
#   felt       frames from a key's press to its ship moving: on its own
#              machine the input delay; on the others the sender's delay
#              plus the median frames its controls came late (0 when early)
# The headless replay tool stands in for the game (no pictures drawn), so
# the CPU figures are the rules' alone.
#   rollback.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$(cd "$1" && pwd) seconds=${2:-20}
replay=$build/game/skirmora-replay relay=$build/bench/net/net_relay
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=$((seconds * 75))

# Each ship flies and fires, changing keys every few tenths of a second.
python3 - "$frames" "$work" <<'PY'
import random, sys
n, work = int(sys.argv[1]), sys.argv[2]
random.seed(5)
keys = [[156, 78, 72, 76, 75, 77, 71, 73], [57, 46, 17, 31, 30, 32, 16, 18], [184, 51, 21, 35, 34, 36, 20, 22]]
for m in range(3):
    lines = ["ships 3", "random 0.11 0.52 0.93 0.27 0.74 0.05 0.66"] if m == 0 else []
    lines.append("frames %d" % n)
    f = 1 + m
    while f <= n:
        lines.append("keys %d %s" % (f, " ".join(str(k) for k in keys[m] if random.random() < 0.35)))
        f += random.randint(10, 70)
    open("%s/m%d.scn" % (work, m), "w").write("\n".join(lines) + "\n")
PY

port() { echo $((20000 + RANDOM % 30000)); }  # a collision only costs a rerun

game() {  # game RTT_MS LOSS: prints one row
  local rtt=$1 loss=$2 p j
  p=$(port) j=$(port)
  local min=$(((rtt * 10 / 2 - 25) / 10)) max=$(((rtt * 10 / 2 + 25) / 10))
  [ "$min" -lt 0 ] && min=0
  "$relay" "$j" "$p" $((seconds * 3 + 20)) "$loss" 0 "$min" "$max" >"$work/relay" &
  local relay_pid=$!
  "$replay" "$work/m0.scn" --host "$p" --fps 75 --net-stats >/dev/null 2>"$work/e0" &
  local host=$!
  "$replay" "$work/m1.scn" --join "127.0.0.1:$j" --fps 75 --net-stats >/dev/null 2>"$work/e1" &
  local c1=$!
  for _ in $(seq 200); do grep -q ship "$work/e1" && break; sleep 0.05; done
  "$replay" "$work/m2.scn" --join "127.0.0.1:$j" --fps 75 --net-stats >/dev/null 2>"$work/e2" &
  local c2=$!
  wait $host $c1 $c2 || true
  kill "$relay_pid" 2>/dev/null || true
  python3 - "$rtt" "$loss" "$work" <<'PY'
import json, statistics, sys
rtt, loss, work = sys.argv[1], float(sys.argv[2]), sys.argv[3]
rows = []
for m in range(3):
    lines = [l for l in open("%s/e%d" % (work, m)) if l.startswith('{"frames"')]
    if not lines:
        print("%4s ms %3d %%  machine %d did not finish: %s" % (rtt, loss * 100, m, open("%s/e%d" % (work, m)).read().strip()[-200:]))
        sys.exit(0)
    rows.append(json.loads(lines[-1]))
delays = [r["input_delay"] for r in rows]
def felt_others(i):
    return max(d for j, d in enumerate(delays) if j != i) + max(0, rows[i]["arrival_lag_median"])
stats = []
for i, r in enumerate(rows):
    s = r["seconds"]
    stats.append((r["frames"] / s, r["rollbacks"] / s, r["deepest_rollback"], r["rollback_us_median"],
                  r["rollback_us_p99"], r["bytes_sent"] / s / 1000, r["bytes_received"] / s / 1000,
                  r["input_delay"], felt_others(i)))
med = lambda k: statistics.median(x[k] for x in stats)
print("%4s ms %3d %%  %5.1f  %5.1f  %4d  %6.1f %6.1f  %5.2f %5.2f  %d  %4.1f   (host sent %.2f KB/s; worst fps %.1f)" % (
    rtt, loss * 100, med(0), med(1), max(x[2] for x in stats), med(3), med(4), med(5), med(6), round(med(7)), med(8),
    stats[0][5], min(x[0] for x in stats)))
PY
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores; $frames frames a game"
echo "   rtt  loss    fps   rb/s  deep  rb us: med   p99   KB/s out   in  felt own others"
for rtt in 0 40 100 150 250; do
  for loss in 0 0.05 0.10; do game "$rtt" "$loss"; done
done

# Allocations a frame: every malloc of both machines of a two-ship game
# counted (a preloaded counter), at two lengths; the start-up drops out of
# the difference. ENet's packets come from a free list of the transport's.
cat >"$work/count.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
static unsigned long n;
static void* (*real)(size_t);
void* malloc(size_t s) { if (!real) real = (void* (*)(size_t))dlsym(RTLD_NEXT, "malloc"); n++; return real(s); }
__attribute__((destructor)) static void done(void) { char b[64]; int k = snprintf(b, 64, "mallocs %lu\n", n); write(2, b, k); }
C
cc -shared -fPIC -O2 -o "$work/count.so" "$work/count.c" -ldl
mallocs() {  # mallocs FRAMES: host + client
  local n=$1 p; p=$(port)
  sed -e "s/^frames .*/frames $n/" -e 's/^ships 3/ships 2/' "$work/m0.scn" >"$work/a0.scn"
  sed "s/^frames .*/frames $n/" "$work/m1.scn" >"$work/a1.scn"
  LD_PRELOAD=$work/count.so "$replay" "$work/a0.scn" --host "$p" >/dev/null 2>"$work/ah" &
  LD_PRELOAD=$work/count.so "$replay" "$work/a1.scn" --join "127.0.0.1:$p" --fps 600 >/dev/null 2>"$work/ac"
  wait
  echo $(($(grep -o '[0-9]*' <(grep mallocs "$work/ah")) + $(grep -o '[0-9]*' <(grep mallocs "$work/ac"))))
}
few=$(mallocs 1500) many=$(mallocs 6000)
echo "allocations a frame, both machines together: $(((many - few) / 4500)) ($few for 1500 frames, $many for 6000)"
