#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick with its tests and benchmarks and
# runs every test.
#
# Run it as yourself or as root. The build and most tests run as the calling
# user. Root rights are taken only where they are needed, through sudo when
# you are not root: to open ping sockets to your groups where they are closed
# (scripts/ping-sockets.sh), to install missing packages (scripts/deps.sh
# --tests), and for the tests that need root (the network lab,
# tests/lab/run-in-lab.sh, the scan worker's tests and a few others, which
# run themselves again under "sudo -n"). sudo is asked once, at the start;
# without it those tests are reported as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
        echo "test.sh: no sudo here: the tests that need root will be skipped" >&2
    else
        echo "test.sh: asking sudo once, for packages, ping sockets and the tests that need root" >&2
        # "sudo true", not "sudo -v": where the rules let this user run
        # commands without a password, -v may still ask for one.
        if sudo true; then
            export TARNWICK_TEST_SUDO=1
            # Keeps sudo's credential fresh while the run lasts (at most a
            # day); ends with this script.
            (
                parent=$$
                trap 'kill "$nap" 2>/dev/null; exit 0' TERM
                for ((i = 0; i < 1440; ++i)); do
                    sleep 60 &
                    nap=$!
                    wait "$nap"
                    kill -0 "$parent" 2>/dev/null || exit 0
                    sudo -n -v 2>/dev/null || sudo -n true 2>/dev/null || exit 0
                done
            ) </dev/null >/dev/null 2>&1 &
            keeper=$!
            trap 'kill "$keeper" 2>/dev/null' EXIT
        else
            echo "test.sh: no root rights: the tests that need root will be skipped" >&2
        fi
    fi
fi
# The window's tests run the scan worker as you: its echoes need a ping
# socket that one of your groups may open.
scripts/ping-sockets.sh test.sh
scripts/deps.sh --tests
scripts/build.sh -DTARNWICK_TESTS=ON
cd build
ctest --output-on-failure --timeout 600 -j "$(nproc)"
