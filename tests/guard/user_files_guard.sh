#!/usr/bin/env bash
# Fails a test run that changed what no test may touch: the folder of the
# built program (the history and settings of the program scripts/run.sh
# starts live there), the user's Tarnwick settings and autostart entry, and
# the folders CTest starts the tests in.
#
#   user_files_guard.sh snapshot STATE PROGRAM_FOLDER RUN_FOLDER...
#   user_files_guard.sh check    STATE PROGRAM_FOLDER RUN_FOLDER...
#
# "snapshot" records kind, inode, size and modification time of everything
# there (a folder's time changes when anything is made or removed in it);
# "check" compares, prints what changed and fails.
set -euo pipefail

mode=${1:?mode}
state=${2:?state file}
shift 2
config=${XDG_CONFIG_HOME:-$HOME/.config}

listing() {
    local root
    for root in "$@" "$config/Brackenfold Software" "$config/autostart/Tarnwick.desktop"; do
        if [[ ! -e $root && ! -L $root ]]; then
            echo "absent $root"
            continue
        fi
        # Left out: what the build and CTest's own test discovery write.
        find "$root" -xdev \( -name CMakeFiles -o -name '*_autogen' \) -prune \
            -o ! -name '*_tests.cmake' -printf '%y %i %s %T@ %p\n'
    done | LC_ALL=C sort -k5
}

case $mode in
snapshot)
    mkdir -p "$(dirname "$state")"
    listing "$@" >"$state.new"
    mv -f "$state.new" "$state"
    ;;
check)
    if [[ ! -f $state ]]; then
        echo "user files guard: no snapshot at $state (run the whole fixture)" >&2
        exit 1
    fi
    if ! changes=$(diff "$state" <(listing "$@")); then
        echo "Files no test may touch changed during the run (- before, + after); a test wrote there, unless another program did meanwhile:" >&2
        echo "$changes" >&2
        exit 1
    fi
    ;;
*)
    echo "usage: $0 snapshot|check STATE PROGRAM_FOLDER RUN_FOLDER..." >&2
    exit 2
    ;;
esac
