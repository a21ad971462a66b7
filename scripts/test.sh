#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick with its tests and benchmarks and
# runs every test.
#
# Run it as yourself or as root. The build and most tests run as the calling
# user. Root rights are taken only where they are needed, through sudo when
# you are not root: to install missing packages (scripts/deps.sh --tests), and for
# the tests that build private networks of Linux network namespaces (the lab,
# tests/lab/run-in-lab.sh, and the scan worker's tests). Without root or sudo
# those tests are reported as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --tests
if [[ $(id -u) -ne 0 ]]; then
    # The main window's tests run the scan worker as you, and its echoes
    # need a ping socket that one of your groups may open (Debian opens them
    # to all). Without one every such test fails on the program's
    # "ICMP ERROR": say so once instead.
    read -r low high </proc/sys/net/ipv4/ping_group_range
    allowed=0
    for gid in $(id -G); do
        if ((gid >= low && gid <= high)); then allowed=1; fi
    done
    if ((!allowed)); then
        echo "test.sh: your groups may not open ping sockets here (net.ipv4.ping_group_range is '$low $high')," >&2
        echo "  so Tarnwick cannot send echoes as you and its window tests would fail. Debian opens them" >&2
        echo "  to all users; to do the same: sudo sysctl -w net.ipv4.ping_group_range='0 2147483647'" >&2
        exit 1
    fi
fi
scripts/build.sh -DTARNWICK_TESTS=ON
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
        echo "test.sh: no sudo here: the network lab's tests will be skipped" >&2
    else
        echo "test.sh: the network lab's tests need root: asking sudo once" >&2
        if sudo -v; then
            # run-in-lab.sh and the scan tests take root rights with "sudo -n"
            # for themselves alone.
            export TARNWICK_TEST_SUDO=1
        else
            echo "test.sh: no root rights: the network lab's tests will be skipped" >&2
        fi
    fi
fi
cd build
ctest --output-on-failure --timeout 600 -j "$(nproc)"
