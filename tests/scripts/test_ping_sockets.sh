#!/usr/bin/env bash
# The ping socket check of scripts/run.sh and scripts/test.sh
# (scripts/ping-sockets.sh), on Debian 12's closed range ("1 0") and on an
# open one, with stand-ins for id, sudo, sysctl and the package and build
# tools (stub_tree.sh): the range is a file of the test's own, and nothing
# on the machine changes.
#   test_ping_sockets.sh SOURCE_DIR
set -euo pipefail
src=$(readlink -f "${1:?source folder}")
fail() { echo "FAILED: $*" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=stub_tree.sh
source "$(dirname "$0")/stub_tree.sh"
stub_tree "$src"

# A PATH without sudo: the stand-ins but sudo, and the few real tools the
# scripts need before they stop.
mkdir "$tmp/nosudo"
for tool in "$tmp"/bin/*; do
    [[ $(basename "$tool") == sudo ]] || ln -s "$tool" "$tmp/nosudo/"
done
for tool in bash dirname tr tee sed grep; do
    ln -s "$(command -v "$tool")" "$tmp/nosudo/"
done

range=$tmp/ping_group_range
conf=$tmp/sysctl.d/60-tarnwick-ping-sockets.conf
setting='net.ipv4.ping_group_range = 0 2147483647'
mkdir "$tmp/sysctl.d"
calls() { cat "$tmp/log/calls"; }

# check CASE UID GROUPS RANGE SUDO EXPECT_RC EXPECT_RANGE [ENV=VALUE...]:
# ping-sockets.sh alone. SUDO: yes, no (refuses), none (not installed).
check() {
    local case=$1 uid=$2 groups=$3 before=$4 sudo=$5 want_rc=$6 want_range=$7
    shift 7
    printf '%s\n' "$before" | tr ' ' '\t' >"$range"
    rm -f "$conf"
    local path=$tmp/bin:$PATH answer=0
    [[ $sudo == none ]] && path=$tmp/nosudo
    [[ $sudo == no ]] && answer=1
    mkdir -p "$tmp/log"
    : >"$tmp/log/calls"
    rc=0
    env PATH="$path" STUB_LOG="$tmp/log" STUB_UID="$uid" STUB_GROUPS="$groups" STUB_SUDO=$answer \
        TARNWICK_PING_RANGE="$range" TARNWICK_SYSCTL_CONF="$conf" "$@" \
        "$tree/scripts/ping-sockets.sh" run.sh >"$tmp/log/output" 2>&1 || rc=$?
    [[ $rc -eq $want_rc ]] || fail "$case: status $rc, not $want_rc: $(cat "$tmp/log/output")"
    [[ $(tr '\t' ' ' <"$range") == "$want_range" ]] || fail "$case: the range is '$(cat "$range")'"
}

# Nothing to do: root (raw sockets), a group in the range, an open range.
# Nothing is asked, written or said.
nothing_done() {
    [[ ! -s $tmp/log/calls && ! -s $tmp/log/output && ! -e $conf ]] \
        || fail "$1: did something: $(calls) $(cat "$tmp/log/output")"
}
check "root" 0 0 "1 0" yes 0 "1 0"
nothing_done "root"
check "a group in the range" 1000 "1000 27 100" "27 100" yes 0 "27 100"
nothing_done "a group in the range"
check "open range" 1000 "1000 27" "0 2147483647" yes 0 "0 2147483647"
nothing_done "open range"

# Closed, with sudo: the file holds the setting, it is applied at once, and
# one line says so.
check "closed, sudo" 1000 "1000 27" "1 0" yes 0 "0 2147483647"
[[ $(cat "$conf") == "$setting" ]] || fail "closed, sudo: the file holds '$(cat "$conf")'"
grep -qx "sysctl -q -p $conf" "$tmp/log/calls" || fail "closed, sudo: not applied: $(calls)"
grep -qx "sudo sysctl -q -p $conf" "$tmp/log/calls" || fail "closed, sudo: applied without sudo: $(calls)"
[[ $(wc -l <"$tmp/log/output") -eq 1 ]] || fail "closed, sudo: not one line: $(cat "$tmp/log/output")"
grep -q "ping_group_range is '1 0'.*$conf" "$tmp/log/output" || fail "closed, sudo: said $(cat "$tmp/log/output")"

# Closed, and sudo refuses or is not there, or the setting does not take:
# it fails and says what to run as root.
check "closed, sudo refuses" 1000 "1000 27" "1 0" no 1 "1 0"
[[ ! -e $conf ]] || fail "closed, sudo refuses: the file was written"
check "closed, no sudo" 1000 "1000 27" "1 0" none 1 "1 0"
[[ ! -e $conf ]] || fail "closed, no sudo: the file was written"
grep -qF "echo '$setting' >$conf && sysctl -p $conf" "$tmp/log/output" \
    || fail "closed, no sudo: does not say what to run: $(cat "$tmp/log/output")"
check "closed, not taken" 1000 "1000 27" "1 0" yes 1 "1 0" STUB_SYSCTL_IGNORED=1

# The whole scripts as an ordinary user on Debian 12's closed range. Without
# sudo they stop before anything is installed or built.
common=(STUB_UID=1000 STUB_GROUPS="1000 27" TARNWICK_PING_RANGE="$range" TARNWICK_SYSCTL_CONF="$conf")
for script in run.sh test.sh; do
    printf '1\t0\n' >"$range"
    rm -f "$conf"
    run_script "$script" PATH="$tmp/nosudo" "${common[@]}"
    ((rc != 0)) || fail "$script without sudo went on"
    grep -q "As root, run:" "$tmp/log/output" || fail "$script without sudo: $(cat "$tmp/log/output")"
    grep -qE '^(apt-get|cmake|ctest)' "$tmp/log/calls" && fail "$script without sudo worked on: $(calls)"
    [[ ! -e $tmp/log/started ]] || fail "$script without sudo started the program"

    # With sudo: the range is opened first, then the packages and the build.
    printf '1\t0\n' >"$range"
    run_script "$script" "${common[@]}"
    ((rc == 0)) || fail "$script with sudo failed: $(cat "$tmp/log/output")"
    first_work=$(grep -nE '^(apt-get|cmake)' "$tmp/log/calls" | head -1 | cut -d: -f1)
    opened=$(grep -n '^sysctl -q -p' "$tmp/log/calls" | head -1 | cut -d: -f1)
    [[ -n $opened && -n $first_work ]] && ((opened < first_work)) \
        || fail "$script with sudo: the range not opened before the long work: $(calls)"
done
# test.sh asks sudo once, before all else.
[[ $(head -1 "$tmp/log/calls") == "sudo true" ]] || fail "test.sh did not ask sudo first: $(calls)"
[[ $(grep -c '^sudo true' "$tmp/log/calls") -eq 1 ]] || fail "test.sh asked sudo more than once: $(calls)"

# On an open range the scripts open nothing.
for script in run.sh test.sh; do
    printf '0\t2147483647\n' >"$range"
    rm -f "$conf"
    run_script "$script" "${common[@]}"
    ((rc == 0)) || fail "$script on an open range failed: $(cat "$tmp/log/output")"
    ! grep -q '^sysctl' "$tmp/log/calls" && [[ ! -e $conf ]] || fail "$script on an open range opened it: $(calls)"
done
echo "ping sockets: opened with sudo before the long work where closed, else left alone"
