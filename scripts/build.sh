#!/usr/bin/env bash
# Configures Tarnwick in ./build and builds it, as the calling user.
#
#   scripts/build.sh [--program] [CMAKE_ARGS...]
#
# --program builds only what the program needs to run (the program, its ICMP
# service library and the files beside it); a new build folder is then set up
# without the tests, which need packages of their own (scripts/deps.sh
# --tests). Without it, everything the configuration holds (the tests and
# benchmarks too when TARNWICK_TESTS is on). Extra arguments go to cmake; a
# setting made earlier stays in the build folder's cache, so scripts/run.sh
# and scripts/test.sh share build/.
set -euo pipefail
cd "$(dirname "$0")/.."
target=()
if [[ ${1:-} == --program ]]; then
    target=(--target tarnwick_program)
    shift
    [[ -f build/CMakeCache.txt ]] || set -- -DTARNWICK_TESTS=OFF "$@"
fi
cmake -S . -B build -G Ninja "$@"
cmake --build build --parallel "$(nproc)" "${target[@]}"
