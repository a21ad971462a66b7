#!/usr/bin/env bash
# A test program leaves nothing in the temporary folder: its sandbox goes,
# and Qt finds a runtime folder of the sandbox's instead of making
# /tmp/runtime-$USER, as it does where XDG_RUNTIME_DIR is unset (a test run
# from cron, CI or a root shell), and leaving it.
#   test_temp_leftovers.sh QT_TEST_PROGRAM
set -euo pipefail
program=${1:?a test program with a QApplication}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/tmp"
env -u XDG_RUNTIME_DIR -u TARNWICK_TEST_SANDBOX TMPDIR="$tmp/tmp" QT_QPA_PLATFORM=offscreen \
    "$program" --gtest_filter=-* >"$tmp/output" 2>&1 || { cat "$tmp/output" >&2; exit 1; }
left=$(ls -A "$tmp/tmp")
if [[ -n $left ]]; then
    echo "FAILED: left in the temporary folder: $left" >&2
    cat "$tmp/output" >&2
    exit 1
fi
echo "nothing left in the temporary folder"
