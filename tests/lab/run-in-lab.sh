#!/usr/bin/env bash
# Runs one command in the scanner namespace of a lab of its own, and removes
# the lab afterwards, also when the command fails or the run is interrupted.
#
#   run-in-lab.sh CMD [ARGS...]
#
# The command sees the lab's layout in TARNWICK_LAB_* variables (lab.sh env).
# Without root or network namespaces it is skipped (exit 77), unless CI is
# set: then it fails, so that CI never passes without the lab.
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
lab=$here/lab.sh

unavailable() {
    if [[ -n ${CI:-} ]]; then
        echo "lab: $1; CI is set, so this is a failure" >&2
        exit 1
    fi
    echo "lab: SKIPPED: $1" >&2
    exit 77
}

(($# > 0)) || { echo "usage: run-in-lab.sh CMD [ARGS...]" >&2; exit 2; }
# scripts/test.sh run by a user has asked sudo once (TARNWICK_TEST_SUDO):
# the lab, and the command in it, then run with root rights, and nothing else.
# shellcheck source=../common/root-through-sudo.sh
source "$here/../common/root-through-sudo.sh"
root_through_sudo "$0" "$@"
[[ $(id -u) -eq 0 ]] || unavailable "the network lab needs root"
for tool in ip unshare hostname setsid; do
    command -v "$tool" >/dev/null || unavailable "'$tool' is not installed"
done
probe_ns=twprobe$$
if ! ip netns add "$probe_ns" 2>/dev/null; then
    unavailable "network namespaces cannot be made here"
fi
ip netns del "$probe_ns"

"$lab" reap || true

# The late echo responder, where CTest does not name it: beside the command.
if [[ -z ${TARNWICK_LAB_SLOW_ECHO:-} ]]; then
    beside=$(dirname "$(command -v "$1" || echo .)")/lab_slow_echo
    [[ -x $beside ]] && export TARNWICK_LAB_SLOW_ECHO=$beside
fi

export TARNWICK_LAB_OWNER=$$
id=$("$lab" up) || { echo "lab: could not build the lab" >&2; exit 1; }
export TARNWICK_LAB_ID=$id
# Removes the lab also when this script is killed outright (SIGKILL, a
# test timeout): a detached watcher waits for it to end.
setsid -f bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; TARNWICK_LAB_ID=$2 "$3" down' \
    watch-lab $$ "$id" "$lab" </dev/null >/dev/null 2>&1

child=
cleanup() {
    [[ -n $child ]] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
    "$lab" down || echo "lab: removing lab $id failed" >&2
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

set -a
# shellcheck disable=SC1090
source "${TARNWICK_LAB_STATE_ROOT:-/run/tarnwick-lab}/$id/env"
set +a

"$lab" exec-scanner "$@" &
child=$!
wait "$child"
rc=$?
child=
exit "$rc"
