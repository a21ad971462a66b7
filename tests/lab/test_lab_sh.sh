#!/usr/bin/env bash
# lab.sh's clean-up against its own state files alone (no namespace is made):
# it must never end a process that is not the lab's, nor take a lab that is
# being made for an orphan.
set -uo pipefail
lab=$(dirname "$(readlink -f "$0")")/lab.sh
[[ $(id -u) -eq 0 ]] || { echo "SKIPPED: lab.sh needs root"; exit 77; }

root=$(mktemp -d)
bystander=
finish() {
    [[ -n $bystander ]] && kill "$bystander" 2>/dev/null
    rm -rf "$root"
}
trap finish EXIT
export TARNWICK_LAB_STATE_ROOT=$root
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

echo "$passed passed, $failed failed"
((failed == 0))
