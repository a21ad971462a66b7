#!/usr/bin/env bash
# Runs one command on a private X display: Xvfb with the openbox window
# manager and, with --tray, trayer as the notification area. Everything it
# starts (and its folder) is removed when the command ends.
#
#   with-desktop.sh [--tray] CMD [ARGS...]
#
# The command sees DISPLAY, QT_QPA_PLATFORM=xcb and TARNWICK_DESKTOP (tray or
# plain); no session manager and no session bus of the user's. Without
# Xvfb, openbox or trayer it is skipped (exit 77), unless CI is set.
set -uo pipefail

tray=0
if [[ ${1:-} == --tray ]]; then
    tray=1
    shift
fi
(($# > 0)) || { echo "usage: with-desktop.sh [--tray] CMD [ARGS...]" >&2; exit 2; }

unavailable() {
    if [[ -n ${CI:-} ]]; then
        echo "desktop: $1; CI is set, so this is a failure" >&2
        exit 1
    fi
    echo "desktop: SKIPPED: $1" >&2
    exit 77
}
tools=(Xvfb openbox xprop)
((tray)) && tools+=(trayer)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || unavailable "'$tool' is not installed"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-desktop-XXXXXX")
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The helpers keep their own files in the run's folder, not the user's.
mkdir -m 700 "$dir/runtime"
export HOME=$dir XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache XDG_RUNTIME_DIR=$dir/runtime
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset SESSION_MANAGER WAYLAND_DISPLAY

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    [[ -s $dir/display ]] && break
    sleep 0.05
done
[[ -s $dir/display ]] || { echo "desktop: Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(tr -dc 0-9 <"$dir/display")

openbox --sm-disable >"$dir/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
if ((tray)); then
    trayer --edge bottom --align right --widthtype request --height 24 >"$dir/trayer.log" 2>&1 &
    pids+=($!)
    export TARNWICK_DESKTOP=tray
else
    export TARNWICK_DESKTOP=plain
fi

export QT_QPA_PLATFORM=xcb
"$@"
