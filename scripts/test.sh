#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick with its tests and runs every test.
# The network tests build a private lab of network namespaces and need root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh -DTARNWICK_TESTS=ON
cd build
ctest --output-on-failure --timeout 600 -j "$(nproc)"
