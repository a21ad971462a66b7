#!/usr/bin/env bash
# scripts/run.sh builds the target tarnwick_program: it must hold the program,
# the ICMP service library and the translation files beside it, and nothing
# of the tests or benchmarks.
#   test_program_target.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
if [[ ! -f $build/build.ninja ]]; then
    echo "SKIPPED: the build folder is not a Ninja build" >&2
    exit 77
fi
direct=$(ninja -C "$build" -t query tarnwick_program)
for wanted in bin/Tarnwick bin/libtarnwick-icmp.so; do
    grep -qx "    $wanted" <<<"$direct" || { echo "tarnwick_program lacks $wanted:" >&2; echo "$direct" >&2; exit 1; }
done
all=$(ninja -C "$build" -t inputs tarnwick_program)
# The translation files are copied beside the program from resources/.
for wanted in german.xml english.xml; do
    grep -q "/resources/$wanted\$" <<<"$all" || { echo "tarnwick_program lacks $wanted" >&2; exit 1; }
done
if extra=$(ninja -C "$build" -t inputs tarnwick_program | grep -E '/(tests|bench)/|bin/(test|bench)_'); then
    echo "tarnwick_program builds tests or benchmarks:" >&2
    echo "$extra" >&2
    exit 1
fi
grep -q 'scripts/build.sh --program' "$(dirname "$0")/../../scripts/run.sh" \
    || { echo "scripts/run.sh does not build the program target alone" >&2; exit 1; }
echo "tarnwick_program: the program and the files beside it only"
