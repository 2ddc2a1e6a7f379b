# Networks of network namespaces for playing across NATs, on one machine and
# without touching its own network: an "internet" (a bridge in a namespace of
# its own, 203.0.113.0/24), servers on it, and homes, each a router namespace
# with a public address on the internet and a LAN of machine namespaces
# behind it, NATed by nftables in one of three ways:
#
#   ei      endpoint-independent mapping: plain masquerade. Linux keeps a
#           machine's source port where it can, so every destination sees
#           the same mapped address, and punching to the address a STUN
#           server saw works. (Conntrack still lets in only replies from the
#           exact address and port the machine sent to: a datagram from
#           anyone else goes to the router itself.)
#   apd     address-and-port-dependent filtering on top of that, stated as a
#           rule of its own: from the internet only what conntrack knows as
#           the reply to a machine's datagram. A hole opens only once the
#           machine behind it has sent to the other side's exact mapped
#           address, so the other side's first datagrams are lost and
#           punching takes both sides sending, again.
#   random  masquerade random,fully-random: a new public port for every
#           destination, so the address a STUN server saw is not the one the
#           other machine sees, and no punching opens it. Only a relay helps.
#
# Source it from a test script, then:
#   nat_require_root                      skip (exit 77) unless root with ip and nft
#   nat_init                              temp folder, names and clean-up for this run
#   nat_internet                          the public network
#   nat_server NAME ADDRESS...            a namespace on it with these addresses
#   nat_home NAME KIND WAN_ADDRESS LAN    a router, e.g. nat_home a ei 203.0.113.1 192.0.2.0/26
#   nat_machine HOME NAME                 a machine on that home's LAN; its address is NAT_ADDRESS[NAME]
#   nat_in NAME COMMAND...                runs COMMAND in namespace NAME
#   nat_spawn NAME OUT ERR COMMAND...     runs it in the background, ended at clean-up; pid in NAT_PID
#   nat_turn_start SERVER LISTEN...       coturn in SERVER on LISTEN:3478, relaying from the first address
#   nat_wait_for SECONDS COMMAND...       until COMMAND succeeds, bounded
# Namespace names are prefixed with a name unique to the run, so two runs at
# once do not meet; interface names live inside the namespaces. With
# NAT_KEEP_ON_FAILURE set, a failed run leaves its temp folder (logs, traces).
set -euo pipefail

NAT_SKIP_CODE=77
NAT_TURN_PORT=3478
NAT_TURN_REALM=skirmora.test
NAT_TURN_MIN_PORT=49152
NAT_TURN_MAX_PORT=49215
NAT_NAMESPACES=()
declare -A NAT_ADDRESS NAT_GATEWAY NAT_NEXT_HOST NAT_LAN_BITS NAT_LAN_BASE NAT_LAN_PORTS NAT_KIND

nat_skip() {
  echo "SKIP: $*"
  exit "$NAT_SKIP_CODE"
}

nat_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

nat_require_root() {
  [ "$(id -u)" = 0 ] || nat_skip "needs root, to make network namespaces and NAT rules"
  local tool
  for tool in ip nft "$@"; do
    command -v "$tool" >/dev/null || nat_skip "needs $tool"
  done
}

nat_init() {
  NAT_TMP=$(mktemp -d "${TMPDIR:-/tmp}/skirmora-nat.XXXXXX")
  # Short, since every namespace's name carries it, and unique to this run.
  NAT_RUN="skn$(printf '%x' $$)$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')"
  trap nat_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

nat_ns() { echo "$NAT_RUN-$1"; }

nat_in() {
  local name=$1
  shift
  ip netns exec "$(nat_ns "$name")" "$@"
}

# `ip netns exec` execs the command itself, so $! is the command's pid.
nat_spawn() {
  local name=$1 out=$2 err=$3
  shift 3
  ip netns exec "$(nat_ns "$name")" "$@" >"$out" 2>"$err" &
  NAT_PID=$!
}

nat_cleanup() {
  local rc=$? pid ns i
  set +e
  trap - EXIT INT TERM HUP
  # Every process of the run runs in one of its namespaces, and nothing else
  # does: they are ended by what is in them, not by remembered pids, which
  # may have gone to some other program since. A namespace with a process
  # in it would outlive its deletion, and with it its veths.
  for i in $(seq 40); do
    local left=""
    for ns in "${NAT_NAMESPACES[@]}"; do
      left+=" $(ip netns pids "$ns" 2>/dev/null | tr '\n' ' ')"
    done
    [ -z "${left// /}" ] && break
    if [ "$i" -lt 30 ]; then
      kill $left 2>/dev/null
    else
      kill -KILL $left 2>/dev/null
    fi
    sleep 0.05
  done
  wait 2>/dev/null
  for ((i = ${#NAT_NAMESPACES[@]} - 1; i >= 0; i--)); do
    ip netns del "${NAT_NAMESPACES[i]}" 2>/dev/null
  done
  if [ "$rc" != 0 ] && [ "$rc" != "$NAT_SKIP_CODE" ] && [ -n "${NAT_KEEP_ON_FAILURE:-}" ]; then
    echo "kept $NAT_TMP" >&2
  else
    rm -rf "$NAT_TMP"
  fi
  exit "$rc"
}

# A namespace with only loopback, IPv4 only (a machine's IPv6 link-local
# address would be one more way round the NATs), forwarding off.
_nat_namespace() {
  local ns
  ns=$(nat_ns "$1")
  ip netns add "$ns"
  NAT_NAMESPACES+=("$ns")
  ip -n "$ns" link set lo up
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
    net.ipv4.ip_forward=0
}

# The internet's own address, where the servers' and routers' default
# routes lead: everything beyond 203.0.113.0/24 (a machine's private address
# in another home, say) goes there and is lost without a word, as on the
# real internet. With no default route a sender would hear "network
# unreachable" instead, which coturn takes for the end of an allocation.
NAT_INTERNET_GATEWAY=203.0.113.254

nat_internet() {
  local ns
  ns=$(nat_ns internet)
  _nat_namespace internet
  ip -n "$ns" link add br0 type bridge
  ip -n "$ns" addr add "$NAT_INTERNET_GATEWAY/24" dev br0
  ip -n "$ns" link set br0 up
  ip netns exec "$ns" nft -f - <<EOF
table ip internet {
  chain prerouting {
    type filter hook prerouting priority raw; policy accept;
    ip daddr != 203.0.113.0/24 drop
  }
}
EOF
  NAT_INTERNET_PORTS=0
}

# Plugs namespace NAME into the internet by its interface IFACE.
_nat_plug() {
  local name=$1 iface=$2 port="p$NAT_INTERNET_PORTS"
  NAT_INTERNET_PORTS=$((NAT_INTERNET_PORTS + 1))
  ip -n "$(nat_ns "$name")" link add "$iface" type veth peer name "$port" netns "$(nat_ns internet)"
  ip -n "$(nat_ns internet)" link set "$port" master br0 up
  ip -n "$(nat_ns "$name")" link set "$iface" up
}

nat_server() {
  local name=$1 address
  shift
  _nat_namespace "$name"
  _nat_plug "$name" eth0
  for address; do
    ip -n "$(nat_ns "$name")" addr add "$address/24" dev eth0
  done
  ip -n "$(nat_ns "$name")" route add default via "$NAT_INTERNET_GATEWAY"
  NAT_ADDRESS[$name]=$1
}

# The nftables rules of a router of KIND, its public side being "wan".
_nat_rules() {
  local masquerade="masquerade" forward=""
  case $1 in
    ei) ;;
    apd)
      forward='
        iifname "wan" ct state established,related accept
        iifname "wan" drop'
      ;;
    random) masquerade="masquerade random,fully-random" ;;
    *) nat_fail "no NAT of kind $1 (ei, apd or random)" ;;
  esac
  cat <<EOF
table ip home {
  chain postrouting {
    type nat hook postrouting priority srcnat; policy accept;
    oifname "wan" $masquerade
  }
  # Nothing from the internet to the router itself. Were a stray datagram to
  # a machine's mapped port let in here, its conntrack entry would outlive
  # it and take that port: the machine's own datagram to the stray's sender
  # would then leave by another port, and a hole punched from both sides at
  # once would never meet. Dropped before conntrack confirms it, it leaves
  # no entry.
  chain input {
    type filter hook input priority filter; policy accept;
    iifname "wan" ct state established,related accept
    iifname "wan" drop
  }
  chain forward {
    type filter hook forward priority filter; policy accept;$forward
  }
}
EOF
}

# nat_home NAME KIND WAN_ADDRESS LAN: LAN is a.b.c.d/bits with bits >= 24;
# the router takes its first address, machines the ones after.
nat_home() {
  local name=$1 kind=$2 wan=$3 lan=$4 ns base bits
  ns=$(nat_ns "$name")
  base=${lan%/*}
  bits=${lan#*/}
  [ "$bits" -ge 24 ] || nat_fail "a home's LAN must be /24 or smaller: $lan"
  _nat_namespace "$name"
  ip netns exec "$ns" sysctl -qw net.ipv4.ip_forward=1
  _nat_plug "$name" wan
  ip -n "$ns" addr add "$wan/24" dev wan
  ip -n "$ns" route add default via "$NAT_INTERNET_GATEWAY"
  ip -n "$ns" link add lan type bridge
  ip -n "$ns" link set lan up
  NAT_LAN_BASE[$name]=${base%.*}
  NAT_LAN_BITS[$name]=$bits
  NAT_NEXT_HOST[$name]=$((${base##*.} + 2))
  NAT_GATEWAY[$name]="${base%.*}.$((${base##*.} + 1))"
  NAT_LAN_PORTS[$name]=0
  NAT_KIND[$name]=$kind
  NAT_ADDRESS[$name]=$wan
  ip -n "$ns" addr add "${NAT_GATEWAY[$name]}/$bits" dev lan
  _nat_rules "$kind" | ip netns exec "$ns" nft -f -
}

nat_machine() {
  local home=$1 name=$2 ns router port address
  ns=$(nat_ns "$name")
  router=$(nat_ns "$home")
  port="m${NAT_LAN_PORTS[$home]}"
  NAT_LAN_PORTS[$home]=$((NAT_LAN_PORTS[$home] + 1))
  address="${NAT_LAN_BASE[$home]}.${NAT_NEXT_HOST[$home]}"
  NAT_NEXT_HOST[$home]=$((NAT_NEXT_HOST[$home] + 1))
  _nat_namespace "$name"
  ip -n "$ns" link add eth0 type veth peer name "$port" netns "$router"
  ip -n "$router" link set "$port" master lan up
  ip -n "$ns" link set eth0 up
  ip -n "$ns" addr add "$address/${NAT_LAN_BITS[$home]}" dev eth0
  ip -n "$ns" route add default via "${NAT_GATEWAY[$home]}"
  NAT_ADDRESS[$name]=$address
}

# Runs COMMAND until it succeeds, for at most SECONDS and 20 tries a second.
nat_wait_for() {
  local seconds=$1 i end
  shift
  end=$((${EPOCHREALTIME//[!0-9]/} + seconds * 1000000))
  for i in $(seq $((seconds * 20))); do
    "$@" && return 0
    [ "${EPOCHREALTIME//[!0-9]/}" -lt "$end" ] || return 1
    sleep 0.05
  done
  return 1
}

# coturn in namespace SERVER, listening on each LISTEN address at
# NAT_TURN_PORT and relaying from the first, with a user and password made
# up for this run (NAT_TURN_USER, NAT_TURN_PASSWORD). Everything it writes
# stays in the run's temp folder. Needs NAT_PROBE, to see it answer.
nat_turn_start() {
  local server=$1 address dir="$NAT_TMP/turn"
  shift
  mkdir -p "$dir"
  NAT_TURN_USER="player$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')"
  NAT_TURN_PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  {
    for address; do
      echo "listening-ip=$address"
    done
    cat <<EOF
listening-port=$NAT_TURN_PORT
relay-ip=$1
min-port=$NAT_TURN_MIN_PORT
max-port=$NAT_TURN_MAX_PORT
realm=$NAT_TURN_REALM
lt-cred-mech
user=$NAT_TURN_USER:$NAT_TURN_PASSWORD
fingerprint
no-tls
no-dtls
no-tcp
no-cli
no-rfc5780
no-software-attribute
no-multicast-peers
no-dynamic-ip-list
no-dynamic-realms
userdb=$dir/turndb.sqlite
log-file=$dir/turn.log
simple-log
no-stdout-log
pidfile=$dir/turn.pid
EOF
  } >"$dir/turnserver.conf"
  nat_spawn "$server" "$dir/stdout" "$dir/stderr" turnserver -c "$dir/turnserver.conf"
  NAT_TURN_PID=$NAT_PID
  nat_wait_for 10 nat_in "$server" "$NAT_PROBE" stun 3477 "$1:$NAT_TURN_PORT" >/dev/null ||
    nat_fail "coturn did not answer at $1:$NAT_TURN_PORT: $(tail -n 5 "$dir"/turn*.log "$dir/stderr" 2>/dev/null)"
}
