#!/usr/bin/env bash
# Makes sure that the calling user can send ICMP echoes as Tarnwick does,
# before anything long starts.
#
#   ping-sockets.sh NAME     (NAME: the calling script, for its messages)
#
# Root may open raw sockets and needs nothing. An ordinary user needs a
# datagram ping socket: one of their groups must lie in
# net.ipv4.ping_group_range. Debian 13 and systemd open that range to all
# groups; Debian 12 keeps the kernel's "1 0" (closed; its ping has a file
# capability instead). Where it is closed to the user, this opens it as
# Debian 13 does: a file in /etc/sysctl.d, applied at once, through sudo.
# Deleting that file closes the range again from the next boot on. Without
# sudo it says what to run as root and fails.
#
# TARNWICK_PING_RANGE (the range's file) and TARNWICK_SYSCTL_CONF (the file
# written) let a test work on files of its own.
set -euo pipefail
name=${1:-ping-sockets.sh}
range=${TARNWICK_PING_RANGE:-/proc/sys/net/ipv4/ping_group_range}
conf=${TARNWICK_SYSCTL_CONF:-/etc/sysctl.d/60-tarnwick-ping-sockets.conf}
setting='net.ipv4.ping_group_range = 0 2147483647'

[[ $(id -u) -eq 0 ]] && exit 0

allowed() {
    local low high gid
    read -r low high <"$range"
    for gid in $(id -G); do
        ((gid >= low && gid <= high)) && return 0
    done
    return 1
}
allowed && exit 0

echo "$name: your groups may not open ping sockets (net.ipv4.ping_group_range is '$(tr -s '\t ' ' ' <"$range")');" \
    "opening them to all groups, as Debian 13 does, in $conf with sudo" >&2
if command -v sudo >/dev/null && printf '%s\n' "$setting" | sudo tee "$conf" >/dev/null \
    && sudo sysctl -q -p "$conf" && allowed; then
    exit 0
fi
echo "$name: could not open ping sockets with sudo. As root, run:" >&2
echo "  echo '$setting' >$conf && sysctl -p $conf" >&2
echo "then run scripts/$name again." >&2
exit 1
