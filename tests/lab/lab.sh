#!/usr/bin/env bash
# The test lab: a small private LAN of network namespaces.
#
#   lab.sh up [ID]          build a lab (prints its id); ID: 1-8 of [a-z0-9]
#   lab.sh down             remove it (namespaces, /etc/netns files, helpers)
#   lab.sh env              print the lab's layout as shell assignments
#   lab.sh host-down N      unplug host N from the switch
#   lab.sh host-up N        plug it in again
#   lab.sh slow N MS        host N answers echoes MS ms late (0: at once again)
#   lab.sh own-name ADDR    the scanner's hosts file names it on ADDR
#                           ("stock": 127.0.1.1, as Debian's installer does)
#   lab.sh scanner-net down|up|link-local|two-segments
#                           the scanner's network goes away / comes up with
#                           its default route / holds a link-local address
#                           only / holds a second segment before the LAN's
#   lab.sh second-segment [on|off]   the scanner gets a second segment with
#                           the preferred default route (off: removed again)
#   lab.sh bridge [on|off]  a container bridge on the scanner, with a
#                           running container and no default route
#   lab.sh default-route off|on  the scanner's default route goes / comes back
#   lab.sh exec-scanner CMD...   run CMD in the scanner namespace with the
#                                lab's host name, hosts and resolv.conf
#   lab.sh exec-host N CMD...    run CMD in host N's namespace
#   lab.sh reap             remove labs whose creator has died
#
# Every command but `up` and `reap` works on the lab named by
# $TARNWICK_LAB_ID. Needs root. Nothing is added to the machine's own
# namespace: every interface lives in a lab namespace, and the scanner's only
# way out is the lab switch. See README.md.
set -euo pipefail

LAB_STATE_ROOT=${TARNWICK_LAB_STATE_ROOT:-/run/tarnwick-lab}
# Where `ip netns exec` finds a namespace's own files; another folder only
# for lab.sh's own tests, which make no namespace that would read it.
NETNS_ETC=${TARNWICK_LAB_NETNS_ETC:-/etc/netns}
LAB_NET=198.18.0
LAB_PREFIXLEN=24
SCANNER_IP=$LAB_NET.2
SCANNER_MAC=02:74:77:00:00:02
SILENT_IP=$LAB_NET.200
STOCK_OWN_ADDRESS=127.0.1.1
# The LAN's router, the scanner's default route (the metric a network
# manager gives a wired adapter). It answers echoes as home routers do and
# forwards nothing: nothing behind it is ever reached.
ROUTER_IP=$LAB_NET.1
ROUTER_MAC=02:74:77:00:00:01
ROUTE_METRIC=100
# `scanner-net link-local`: the address an adapter gives itself without an
# answer from DHCP. `scanner-net two-segments`: a segment without the
# router, on eth0 before the LAN's address.
LINK_LOCAL_IP=169.254.77.2
LINK_LOCAL_PREFIXLEN=16
EXTRA_SEGMENT_IP=198.19.6.1
# `bridge`: a container bridge of the scanner and its one container.
BRIDGE_NET=198.19.17
BRIDGE_IP=$BRIDGE_NET.1
CONTAINER_IP=$BRIDGE_NET.2
# The second segment (`second-segment`): the scanner's eth1 and one host,
# with the scanner's default route.
SECOND_NET=198.19.0
SECOND_SCANNER_IP=$SECOND_NET.2
SECOND_HOST_IP=$SECOND_NET.11
SECOND_GATEWAY=$SECOND_NET.1
SECOND_METRIC=50
UNKNOWN_NAME=nowhere.tarnwick-lab
# Host number, address's last byte, name ("" = none in /etc/hosts).
HOST_OCTETS=(11 12 13 14)
HOST_NAMES=(alpha.tarnwick-lab bravo.tarnwick-lab "" delta.tarnwick-lab)
# The late echo responder for kernels without netem (built as lab_slow_echo).
SLOW_ECHO=${TARNWICK_LAB_SLOW_ECHO:-}

die() { echo "lab.sh: $*" >&2; exit 1; }

need_id() {
    [[ ${TARNWICK_LAB_ID:-} =~ ^[a-z0-9]{1,8}$ ]] || die "TARNWICK_LAB_ID is not set to a lab id"
    ID=$TARNWICK_LAB_ID
    names
}

names() {
    STATE=$LAB_STATE_ROOT/$ID
    NS_SCAN=tw$ID-scan
    NS_SW=tw$ID-sw
    SCANNER_NAME=scanner-$ID
}

host_ns() { echo "tw$ID-h$1"; }

host_index() {
    [[ $1 =~ ^[0-9]+$ ]] && (($1 >= 1 && $1 <= ${#HOST_OCTETS[@]})) || die "no host $1 (1..${#HOST_OCTETS[@]})"
    echo $(($1 - 1))
}

# set_sysctl NS KEY VALUE: a network setting of one namespace (KEY as in
# /proc/sys, with dots).
set_sysctl() {
    ip netns exec "$1" sh -c 'echo "$2" >"/proc/sys/$(echo "$1" | tr . /)"' set-sysctl "$2" "$3"
}

# The lab speaks IPv4 only; no router solicitations or the like.
quiet_ipv6() {
    set_sysctl "$1" net.ipv6.conf.all.disable_ipv6 1 2>/dev/null || true
    set_sysctl "$1" net.ipv6.conf.default.disable_ipv6 1 2>/dev/null || true
}

mac_of() { printf '02:74:77:00:00:%02x' "$1"; }

# The scanner's hosts file as Debian's installer writes it (its own name on
# 127.0.1.1), with the lab's hosts added; write_hosts ADDRESS names the
# scanner on ADDRESS instead. Written in place: the scanner's /etc/hosts is
# a bind mount of this very file.
write_hosts() {
    local i
    {
        printf '127.0.0.1\tlocalhost\n%s\t%s\n\n' "$1" "$SCANNER_NAME"
        echo "# The following lines are desirable for IPv6 capable hosts"
        echo "::1     localhost ip6-localhost ip6-loopback"
        echo "ff02::1 ip6-allnodes"
        echo "ff02::2 ip6-allrouters"
        echo
        for i in "${!HOST_OCTETS[@]}"; do
            [[ -n ${HOST_NAMES[$i]} ]] && echo "$LAB_NET.${HOST_OCTETS[$i]} ${HOST_NAMES[$i]} ${HOST_NAMES[$i]%%.*}"
        done
        true
    } >"$NETNS_ETC/$NS_SCAN/hosts"
}

print_env() {
    echo "TARNWICK_LAB_ID=$ID"
    echo "TARNWICK_LAB_SH=$(readlink -f "$0")"
    echo "TARNWICK_LAB_SCANNER_NS=$NS_SCAN"
    echo "TARNWICK_LAB_SCANNER_IP=$SCANNER_IP"
    echo "TARNWICK_LAB_SCANNER_NAME=$SCANNER_NAME"
    echo "TARNWICK_LAB_SCANNER_MAC=$SCANNER_MAC"
    echo "TARNWICK_LAB_PREFIX=$LAB_NET."
    echo "TARNWICK_LAB_SILENT_IP=$SILENT_IP"
    echo "TARNWICK_LAB_UNKNOWN_NAME=$UNKNOWN_NAME"
    echo "TARNWICK_LAB_STOCK_OWN_ADDRESS=$STOCK_OWN_ADDRESS"
    echo "TARNWICK_LAB_ROUTER_IP=$ROUTER_IP"
    echo "TARNWICK_LAB_LINK_LOCAL_IP=$LINK_LOCAL_IP"
    echo "TARNWICK_LAB_EXTRA_SEGMENT_IP=$EXTRA_SEGMENT_IP"
    echo "TARNWICK_LAB_BRIDGE_IP=$BRIDGE_IP"
    echo "TARNWICK_LAB_CONTAINER_IP=$CONTAINER_IP"
    echo "TARNWICK_LAB_SECOND_PREFIX=$SECOND_NET."
    echo "TARNWICK_LAB_SECOND_SCANNER_IP=$SECOND_SCANNER_IP"
    echo "TARNWICK_LAB_SECOND_HOST_IP=$SECOND_HOST_IP"
    echo "TARNWICK_LAB_HOSTS=${#HOST_OCTETS[@]}"
    local i
    for i in "${!HOST_OCTETS[@]}"; do
        local n=$((i + 1))
        echo "TARNWICK_LAB_HOST${n}_IP=$LAB_NET.${HOST_OCTETS[$i]}"
        echo "TARNWICK_LAB_HOST${n}_NAME=${HOST_NAMES[$i]}"
        echo "TARNWICK_LAB_HOST${n}_MAC=$(mac_of "${HOST_OCTETS[$i]}")"
        echo "TARNWICK_LAB_HOST${n}_NS=$(host_ns $n)"
    done
}

cmd_down() {
    need_id
    # The late responders live in their hosts' namespaces and end with the
    # processes below; a pid file may name a process that is long gone and a
    # number that now belongs to another program, so it is not used here.
    local ns
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^tw$ID-" || true); do
        ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
        ip netns del "$ns" 2>/dev/null || true
        rm -rf "${NETNS_ETC:?}/$ns"
    done
    rm -rf "${NETNS_ETC:?}/$NS_SCAN" "$STATE"
    # /etc/netns goes with the last lab when a lab made it.
    (
        flock 9
        if [[ -e $LAB_STATE_ROOT/netns-made ]] && rmdir "$NETNS_ETC" 2>/dev/null; then
            rm -f "$LAB_STATE_ROOT/netns-made"
        fi
    ) 9>"$LAB_STATE_ROOT/netns.lock" || true
}

cmd_reap() {
    [[ -d $LAB_STATE_ROOT ]] || return 0
    local dir
    for dir in "$LAB_STATE_ROOT"/*/; do
        [[ -d $dir ]] || continue
        local owner
        owner=$(cat "$dir/owner" 2>/dev/null || true)
        # No owner yet: a lab that is being made right now.
        [[ $owner =~ ^[0-9]+$ ]] || continue
        if ! kill -0 "$owner" 2>/dev/null; then
            TARNWICK_LAB_ID=$(basename "$dir") cmd_down
        fi
    done
}

cmd_up() {
    ID=${1:-}
    if [[ -z $ID ]]; then
        ID=$(printf '%04x%04x' $((RANDOM)) $(($$ & 0xffff)))
    fi
    [[ $ID =~ ^[a-z0-9]{1,8}$ ]] || die "bad lab id '$ID'"
    names
    ip netns list 2>/dev/null | grep -q "^tw$ID-" && die "lab $ID exists"
    mkdir -p "$STATE"
    # The creator is the caller's caller when run from run-in-lab.sh; a lab
    # whose owner has died is removed by the next `reap`.
    # Written whole at once: a `reap` running beside this must never read a
    # half-written owner and take the new lab for an orphan.
    echo "${TARNWICK_LAB_OWNER:-$PPID}" >"$STATE/owner.new"
    mv -f "$STATE/owner.new" "$STATE/owner"

    # Any failure on the way (also one that exits through die) removes
    # what was made so far.
    trap 'TARNWICK_LAB_ID=$ID cmd_down' EXIT

    ip netns add "$NS_SW"
    ip netns add "$NS_SCAN"
    quiet_ipv6 "$NS_SW"
    quiet_ipv6 "$NS_SCAN"
    ip -n "$NS_SW" link set lo up
    ip -n "$NS_SW" link add br0 type bridge
    ip -n "$NS_SW" link set br0 up

    # The router: answers on the LAN, forwards nothing.
    local ns_gw=tw$ID-gw
    ip netns add "$ns_gw"
    quiet_ipv6 "$ns_gw"
    set_sysctl "$ns_gw" net.ipv4.ip_forward 0
    ip -n "$ns_gw" link set lo up
    ip -n "$NS_SW" link add gw type veth peer name eth0 netns "$ns_gw"
    ip -n "$NS_SW" link set gw master br0 up
    ip -n "$ns_gw" link set eth0 address "$ROUTER_MAC"
    ip -n "$ns_gw" addr add "$ROUTER_IP/$LAB_PREFIXLEN" dev eth0
    ip -n "$ns_gw" link set eth0 up

    # The scanner: lab address, default route through the router.
    ip -n "$NS_SW" link add scan type veth peer name eth0 netns "$NS_SCAN"
    ip -n "$NS_SW" link set scan master br0 up
    ip -n "$NS_SCAN" link set lo up
    ip -n "$NS_SCAN" link set eth0 address "$SCANNER_MAC"
    scanner_lan

    local i
    for i in "${!HOST_OCTETS[@]}"; do
        local n=$((i + 1)) ns
        ns=$(host_ns $n)
        ip netns add "$ns"
        quiet_ipv6 "$ns"
        ip -n "$ns" link set lo up
        ip -n "$NS_SW" link add "h$n" type veth peer name eth0 netns "$ns"
        ip -n "$NS_SW" link set "h$n" master br0 up
        ip -n "$ns" link set eth0 address "$(mac_of "${HOST_OCTETS[$i]}")"
        ip -n "$ns" addr add "$LAB_NET.${HOST_OCTETS[$i]}/$LAB_PREFIXLEN" dev eth0
        ip -n "$ns" link set eth0 up
    done

    # Names: only the lab's own files, and a name server that is not there.
    local etc=$NETNS_ETC/$NS_SCAN
    # Made here when missing, and then noted, so that the last lab removes
    # it again; the lock keeps a lab going down from removing it meanwhile.
    (
        flock 9
        if [[ ! -d $NETNS_ETC ]]; then
            mkdir "$NETNS_ETC" && : >"$LAB_STATE_ROOT/netns-made"
        fi
        mkdir -p "$etc"
    ) 9>"$LAB_STATE_ROOT/netns.lock"
    write_hosts "$STOCK_OWN_ADDRESS"
    printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$etc/resolv.conf"
    if [[ -f /etc/nsswitch.conf ]]; then
        sed -E 's/^hosts:.*/hosts:          files dns/' /etc/nsswitch.conf >"$etc/nsswitch.conf"
    fi

    # Let everyone open ping sockets in the scanner namespace, as Debian 13
    # does and the set-up scripts do on Debian 12 (whose default, "1 0", a
    # test sets for itself): the datagram socket is then the probes' path, as
    # on a user's machine. A lab without it would test the raw-socket path
    # only, so it is no lab.
    set_sysctl "$NS_SCAN" net.ipv4.ping_group_range "0 2147483647" \
        || die "cannot open ping sockets (net.ipv4.ping_group_range) in the scanner namespace"
    [[ $(ip netns exec "$NS_SCAN" cat /proc/sys/net/ipv4/ping_group_range) =~ ^0[[:space:]]+2147483647$ ]] \
        || die "net.ipv4.ping_group_range of the scanner namespace did not take"

    # Ready when every switch port forwards.
    wait_port scan forwarding
    wait_port gw forwarding
    for i in "${!HOST_OCTETS[@]}"; do
        wait_port "h$((i + 1))" forwarding
    done
    trap - EXIT
    print_env >"$STATE/env"
    echo "$ID"
}

# wait_port PORT STATE: until the switch port forwards (or is disabled).
wait_port() {
    local tries=0
    until ip -n "$NS_SW" -d -o link show dev "$1" | grep -q "bridge_slave state $2"; do
        ((++tries > 150)) && die "switch port $1 is not $2"
        sleep 0.02
    done
}

cmd_host_updown() {
    need_id
    local i
    i=$(host_index "$2")
    : "$i"
    ip -n "$NS_SW" link set "h$2" "$1"
    # The port changes state only once the kernel has seen the link change.
    if [[ $1 == up ]]; then wait_port "h$2" forwarding; else wait_port "h$2" disabled; fi
}

cmd_slow() {
    need_id
    local n=$1 ms=$2 i ns
    i=$(host_index "$n")
    [[ $ms =~ ^[0-9]+$ ]] && ((ms <= 10000)) || die "delay must be 0..10000 ms"
    ns=$(host_ns "$n")
    ip netns exec "$ns" tc qdisc del dev eth0 root 2>/dev/null || true
    if [[ -f $STATE/slow-$n.pid ]]; then
        local pid
        pid=$(cat "$STATE/slow-$n.pid")
        # Only while that number is still the responder in the host's namespace.
        if [[ $pid =~ ^[0-9]+$ ]] && ip netns identify "$pid" 2>/dev/null | grep -qx "$ns"; then
            kill "$pid" 2>/dev/null || true
        fi
        rm -f "$STATE/slow-$n.pid"
    fi
    set_sysctl "$ns" net.ipv4.icmp_echo_ignore_all 0
    ((ms == 0)) && return 0
    if ip netns exec "$ns" tc qdisc add dev eth0 root netem delay "${ms}ms" 2>/dev/null; then
        return 0
    fi
    # No netem in this kernel: the host's own echo answers are switched off
    # and a small responder answers late instead. It ends by itself.
    [[ -n $SLOW_ECHO && -x $SLOW_ECHO ]] || die "no netem here and TARNWICK_LAB_SLOW_ECHO names no responder"
    set_sysctl "$ns" net.ipv4.icmp_echo_ignore_all 1
    ip netns exec "$ns" "$SLOW_ECHO" "$ms" 900 </dev/null >/dev/null 2>&1 &
    echo $! >"$STATE/slow-$n.pid"
    # Ready when its raw socket is open.
    local tries=0
    until ip netns exec "$ns" grep -q ':0001 ' /proc/net/raw 2>/dev/null; do
        ((++tries > 100)) && die "responder did not start"
        sleep 0.02
    done
}

# own-name ADDRESS: the scanner's hosts file names it on ADDRESS (a LAN
# address, say); own-name stock: on 127.0.1.1 again.
cmd_own_name() {
    need_id
    local address=${1:-}
    [[ $address == stock ]] && address=$STOCK_OWN_ADDRESS
    [[ $address =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ ]] || die "own-name needs an IPv4 address or 'stock'"
    write_hosts "$address"
}

# The scanner's LAN as a network manager sets it up: its address (after
# `extra` ones, if given), the link up, the default route through the router.
scanner_lan() {
    local extra
    ip -n "$NS_SCAN" addr flush dev eth0
    for extra in "$@"; do
        ip -n "$NS_SCAN" addr add "$extra" dev eth0
    done
    ip -n "$NS_SCAN" addr add "$SCANNER_IP/$LAB_PREFIXLEN" dev eth0
    ip -n "$NS_SCAN" link set eth0 up
    default_route
}

default_route() {
    ip -n "$NS_SCAN" route replace default via "$ROUTER_IP" dev eth0 metric "$ROUTE_METRIC"
}

# default-route off: the scanner keeps its LAN but has no route beyond it,
# so the kernel refuses a send to an address outside it; on: back.
cmd_default_route() {
    need_id
    case ${1:-} in
    off) ip -n "$NS_SCAN" route del default via "$ROUTER_IP" dev eth0 ;;
    on) default_route ;;
    *) die "default-route needs off or on" ;;
    esac
}

# scanner-net down: the scanner's network goes away (link down, address and
# route gone, as before a network manager has set it up). up: it comes up
# again. link-local: the link is up with only the address an adapter gives
# itself when DHCP does not answer, and no route out. two-segments: eth0
# holds a segment without the router first, then the LAN's address.
cmd_scanner_net() {
    need_id
    case ${1:-} in
    down)
        ip -n "$NS_SCAN" addr flush dev eth0
        ip -n "$NS_SCAN" link set eth0 down
        wait_port scan disabled ;;
    up)
        scanner_lan
        wait_port scan forwarding ;;
    two-segments)
        scanner_lan "$EXTRA_SEGMENT_IP/24"
        wait_port scan forwarding ;;
    link-local)
        ip -n "$NS_SCAN" addr flush dev eth0
        ip -n "$NS_SCAN" addr add "$LINK_LOCAL_IP/$LINK_LOCAL_PREFIXLEN" dev eth0
        ip -n "$NS_SCAN" link set eth0 up
        wait_port scan forwarding ;;
    *) die "scanner-net needs down, up, link-local or two-segments" ;;
    esac
}

# bridge: a container bridge of the scanner (docker0, $BRIDGE_NET.0/24) with
# one running container, so the bridge has its carrier, and no default route;
# off: both gone.
cmd_bridge() {
    need_id
    local ns=tw$ID-ctr tries=0
    if [[ ${1:-on} == off ]]; then
        # Deleting one end of the pair deletes both.
        ip -n "$NS_SCAN" link del vethctr
        ip -n "$NS_SCAN" link del docker0
        ip netns del "$ns"
        return 0
    fi
    ip netns add "$ns"
    quiet_ipv6 "$ns"
    ip -n "$ns" link set lo up
    ip -n "$NS_SCAN" link add docker0 type bridge
    ip -n "$NS_SCAN" addr add "$BRIDGE_IP/24" dev docker0
    ip -n "$NS_SCAN" link set docker0 up
    ip -n "$NS_SCAN" link add vethctr type veth peer name eth0 netns "$ns"
    ip -n "$NS_SCAN" link set vethctr master docker0 up
    ip -n "$ns" addr add "$CONTAINER_IP/24" dev eth0
    ip -n "$ns" link set eth0 up
    until ip -n "$NS_SCAN" -d -o link show dev vethctr | grep -q "bridge_slave state forwarding" &&
        ! ip -n "$NS_SCAN" -o link show dev docker0 | grep -q "NO-CARRIER"; do
        ((++tries > 150)) && die "docker0 did not come up"
        sleep 0.02
    done
}

# second-segment: a second interface of the scanner (eth1, $SECOND_NET.0/24)
# with one host, and a default route on it that is preferred to the LAN's
# (a lower metric): as a laptop whose other network carries the way out
# while the LAN sits beside it. Nothing lies behind the gateway.
cmd_second_segment() {
    need_id
    local ns=tw$ID-far
    if [[ ${1:-on} == off ]]; then
        # The veth pair, the address and the route go with the namespace.
        ip netns del "$ns"
        local tries=0
        while ip -n "$NS_SCAN" link show dev eth1 >/dev/null 2>&1; do
            ((++tries > 150)) && die "eth1 did not go"
            sleep 0.02
        done
        return 0
    fi
    ip netns add "$ns"
    quiet_ipv6 "$ns"
    ip -n "$ns" link set lo up
    ip -n "$ns" link add eth0 type veth peer name eth1 netns "$NS_SCAN"
    ip -n "$ns" addr add "$SECOND_HOST_IP/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$NS_SCAN" addr add "$SECOND_SCANNER_IP/24" dev eth1
    ip -n "$NS_SCAN" link set eth1 up
    ip -n "$NS_SCAN" route add default via "$SECOND_GATEWAY" dev eth1 metric "$SECOND_METRIC"
    local tries=0
    until ip -n "$NS_SCAN" -o link show dev eth1 | grep -q "LOWER_UP"; do
        ((++tries > 150)) && die "eth1 did not come up"
        sleep 0.02
    done
}

cmd_exec_scanner() {
    need_id
    (($# > 0)) || die "exec-scanner needs a command"
    exec ip netns exec "$NS_SCAN" unshare --uts -- /bin/sh -c 'hostname "$0" && exec "$@"' "$SCANNER_NAME" "$@"
}

cmd_exec_host() {
    need_id
    local i
    i=$(host_index "$1")
    : "$i"
    local ns
    ns=$(host_ns "$1")
    shift
    exec ip netns exec "$ns" "$@"
}

[[ $(id -u) -eq 0 ]] || die "needs root"
cmd=${1:-}
shift || true
case $cmd in
up) cmd_up "$@" ;;
down) cmd_down ;;
env) need_id; print_env ;;
host-down) cmd_host_updown down "$@" ;;
host-up) cmd_host_updown up "$@" ;;
slow) cmd_slow "$@" ;;
own-name) cmd_own_name "$@" ;;
scanner-net) cmd_scanner_net "$@" ;;
second-segment) cmd_second_segment "$@" ;;
bridge) cmd_bridge "$@" ;;
default-route) cmd_default_route "$@" ;;
exec-scanner) cmd_exec_scanner "$@" ;;
exec-host) cmd_exec_host "$@" ;;
reap) cmd_reap ;;
*) die "usage: lab.sh up|down|env|host-down N|host-up N|slow N MS|own-name ADDRESS|stock|scanner-net down|up|link-local|two-segments|second-segment [off]|bridge [off]|default-route off|on|exec-scanner CMD...|exec-host N CMD...|reap" ;;
esac
