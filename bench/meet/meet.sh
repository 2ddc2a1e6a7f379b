#!/usr/bin/env bash
# Figures of skirmora-meet on this machine's loopback, the server pinned to
# one processor (taskset) and meet_load on the others, each host and joiner
# an address of its own in 127.0.0.0/8. Each run starts a fresh server for
#   memory     100,000 games registered: the server's VmRSS, and what each
#              game added to it (VmRSS less the idle server's, per game)
#   reg/s      registrations a second, 2,048 asked at a time
#   joins/s    whole introductions a second among 20,000 games (the JOIN,
#              the OFFER to the host, its ANSWER, the ANSWER to the joiner),
#              1,024 under way at a time; latency is that queue's, not the
#              server's at rest
#   overload   ten times the registration rate, open loop, for SECONDS: new
#              games from many addresses past --max-games 50000, games from
#              one address past its 16, wrong codes from four addresses;
#              then a join of a game made before, from a new address
# and prints the median of RUNS runs (and each run's figure).
#   meet.sh BUILD_DIR [RUNS] [SECONDS]
set -euo pipefail
build=$(cd "$1" && pwd) runs=${2:-3} seconds=${3:-5}
server=$build/game/skirmora-meet load=$build/bench/meet/meet_load
work=$(mktemp -d)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

cpus=$(nproc)
if [ "$cpus" -ge 3 ]; then server_cpu=1 load_cpus=2-$((cpus - 1)); else server_cpu=1 load_cpus=0; fi
threads=$(( cpus - 2 > 8 ? 8 : (cpus - 2 < 1 ? 1 : cpus - 2) ))

start() {  # start [ARGS...]: a fresh server, its pid in $pid and port in $port
  taskset -c "$server_cpu" "$server" --port 0 "$@" 2>"$work/server.log" &
  pid=$!
  for _ in $(seq 100); do grep -q '^listening on' "$work/server.log" && break; sleep 0.02; done
  port=$(sed -n 's/^listening on 0\.0\.0\.0:\([0-9]*\),.*/\1/p' "$work/server.log")
  [ -n "$port" ] || { echo "the server did not start: $(cat "$work/server.log")" >&2; exit 1; }
}
stop() { kill "$pid"; wait "$pid" || true; pid=; }
field() { sed -n "s/^$1=//p" "$2"; }

for r in $(seq "$runs"); do
  start
  taskset -c "$load_cpus" "$load" "$port" "$pid" register 100000 >"$work/reg$r"
  stop
  start
  taskset -c "$load_cpus" "$load" "$port" "$pid" joins 20000 "$seconds" >"$work/join$r"
  stop
done

median() {  # median KEY FILE-PREFIX: the median of the runs, then each
  local values
  values=$(for r in $(seq "$runs"); do field "$1" "$work/$2$r"; done)
  printf '%s  (%s)' "$(sort -g <<<"$values" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')" \
    "$(tr '\n' ' ' <<<"$values" | sed 's/ $//')"
}
each() { for r in $(seq "$runs"); do field "$1" "$work/$2$r"; done | tr '\n' ' ' | sed 's/ $//'; }
reg=$(for r in $(seq "$runs"); do field registrations_per_s "$work/reg$r"; done | sort -g |
  awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')

for r in $(seq "$runs"); do
  start --max-games 50000
  taskset -c "$load_cpus" "$load" "$port" "$pid" overload "$seconds" $((reg * 10)) "$threads" >"$work/over$r" || true
  lines[r]=$(wc -l <"$work/server.log")
  stop
done
mb() { awk '{ printf "%.1f MB", $1 / 1024 }' <<<"$1"; }

echo "skirmora-meet on 127.0.0.1, server on CPU $server_cpu, load on CPUs $load_cpus; median of $runs runs (each run)"
echo
printf '| %-44s | %-40s | %s |\n' figure measured goal
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..42})" "-----------"
row() { printf '| %-44s | %-40s | %s |\n' "$1" "$2" "${3:-}"; }
rss=$(for r in $(seq "$runs"); do field rss_kb "$work/reg$r"; done | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
row "server VmRSS, 100,000 open games" "$(mb "$rss")  ($(each rss_kb reg) kB)" "< 200 MB"
row "bytes per open game" "$(median bytes_per_game reg)"
row "registrations a second" "$(median registrations_per_s reg)"
row "server CPU while registering" "$(median server_cpu reg)"
row "joins a second" "$(median joins_per_s join)" ">= 10,000"
row "server CPU while joining" "$(median server_cpu join)"
row "join latency p50 / p99, us" "$(median join_p50_us join) / $(median join_p99_us join)"
row "server VmRSS after the joins, kB" "$(median rss_kb join)"
echo
echo "overload: $((reg * 10)) requests a second offered for ${seconds}s by $threads threads, --max-games 50000"
echo
printf '| %-44s | %-40s |\n' figure measured
printf '|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..42})"
orow() { printf '| %-44s | %-40s |\n' "$1" "$2"; }
orow "offered a second" "$(median offered_per_s over)"
orow "answered a second" "$(median answered_per_s over)"
orow "unanswered (lost in the kernel's queue)" "$(median unanswered over)"
orow "CODE (games registered)" "$(median code over)"
orow "FULL: too many games from your address" "$(median full_address over)"
orow "FULL: the meeting server is full" "$(median full_server over)"
orow "NOCODE (wrong codes before SLOW)" "$(median nocode over)"
orow "SLOW" "$(median slow over)"
orow "server CPU" "$(median server_cpu over)"
orow "server VmRSS after, kB" "$(median rss_kb over)"
orow "log lines" "$(printf '%s\n' "${lines[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
orow "server alive after (1 = yes)" "$(median alive over)"
orow "join after the flood: answer, ms" "$(for r in $(seq "$runs"); do field after "$work/over$r"; done | sort | uniq -c | tr -s ' ' | sed 's/^ //' | tr '\n' ' ')/ $(median after_ms over)"
