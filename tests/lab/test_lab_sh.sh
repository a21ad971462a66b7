#!/usr/bin/env bash
# lab.sh's clean-up against its own state files alone (no namespace is made):
# it must never end a process that is not the lab's, nor take a lab that is
# being made for an orphan.
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
lab=$here/lab.sh
# shellcheck source=../common/root-through-sudo.sh
source "$here/../common/root-through-sudo.sh"
root_through_sudo "$0" "$@"
[[ $(id -u) -eq 0 ]] || { echo "SKIPPED: lab.sh needs root"; exit 77; }

root=$(mktemp -d)
bystander=
finish() {
    [[ -n $bystander ]] && kill "$bystander" 2>/dev/null
    rm -rf "$root"
}
trap finish EXIT
export TARNWICK_LAB_STATE_ROOT=$root TARNWICK_LAB_NETNS_ETC=$root/netns
netns=$TARNWICK_LAB_NETNS_ETC
passed=0 failed=0
check() { # check WHAT CONDITION...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; ((++passed)); else echo "FAILED: $what"; ((++failed)); fi
}

# A responder's pid file outlives the responder; its number now belongs to
# a process outside the lab.
sleep 60 &
bystander=$!
mkdir -p "$root/rv1a"
echo "$bystander" >"$root/rv1a/slow-1.pid"
echo $$ >"$root/rv1a/owner"
TARNWICK_LAB_ID=rv1a "$lab" down
check "down leaves a process outside the lab running" kill -0 "$bystander"
check "down removes the lab's state" test ! -e "$root/rv1a"

# reap: an owner file not written yet, or empty, is a lab being made; a dead
# owner's lab is removed.
true &
dead=$!
wait "$dead"
mkdir -p "$root/rv1b" "$root/rv1c" "$root/rv1d"
: >"$root/rv1b/owner"
echo "$dead" >"$root/rv1d/owner"
"$lab" reap
check "reap keeps a lab whose owner file is empty" test -d "$root/rv1b"
check "reap keeps a lab without an owner file" test -d "$root/rv1c"
check "reap removes a lab whose owner has ended" test ! -e "$root/rv1d"

# /etc/netns: made by a lab, it goes with the last lab down; while another
# lab's files are in it, or when no lab made it, it stays.
mkdir -p "$root/nn1a" "$root/nn1b" "$netns/twnn1b-scan"
: >"$root/netns-made"
TARNWICK_LAB_ID=nn1a "$lab" down
check "down keeps /etc/netns while another lab's files are in it" test -d "$netns/twnn1b-scan"
TARNWICK_LAB_ID=nn1b "$lab" down
check "the last lab down removes the /etc/netns a lab made" test ! -e "$netns"
check "the last lab down removes the note that a lab made /etc/netns" test ! -e "$root/netns-made"
mkdir -p "$netns" "$root/nn1c"
TARNWICK_LAB_ID=nn1c "$lab" down
check "down keeps an /etc/netns that no lab made" test -d "$netns"
rmdir "$netns"

# A build that fails half-way (here: the switch ports never report that they
# forward) removes the namespaces it made.
if command -v ip >/dev/null && ip netns add "rv1probe$$" 2>/dev/null; then
    ip netns del "rv1probe$$"
    shim=$root/bin
    mkdir -p "$shim"
    real_ip=$(command -v ip)
    printf '#!/bin/sh\ncase " $* " in *" -d -o link show "*) exit 0 ;; esac\nexec %s "$@"\n' "$real_ip" >"$shim/ip"
    chmod +x "$shim/ip"
    id=rv1f$((RANDOM % 10000))
    PATH=$shim:$PATH TARNWICK_LAB_OWNER=$$ "$lab" up "$id" >/dev/null 2>&1
    rc=$?
    check "a failed build says so" test "$rc" -ne 0
    check "a failed build leaves no namespace behind" \
        bash -c '! ip netns list | grep -q "^tw$0-"' "$id"
    check "a failed build leaves no state behind" test ! -e "$root/$id"
    check "a failed build leaves no /etc/netns behind" test ! -e "$netns"
    TARNWICK_LAB_ID=$id "$lab" down 2>/dev/null || true
else
    echo "skipped: a failed build (network namespaces cannot be made here)"
fi

echo "$passed passed, $failed failed"
((failed == 0))
