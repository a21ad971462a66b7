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
