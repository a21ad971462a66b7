#!/usr/bin/env bash
# scripts/run.sh installs and sets up what building and running the program
# needs, and nothing only the tests use; scripts/test.sh adds the tests'
# packages. Both scripts run in a copy of the tree whose package tools are
# stand-ins: apt-get records what it is asked to install, and nothing is
# installed. The program's configuration runs for real with GoogleTest and the
# benchmark library hidden, as on a machine that has only the run packages.
#   test_deps.sh SOURCE_DIR
set -euo pipefail
src=$(readlink -f "${1:?source folder}")
fail() { echo "FAILED: $*" >&2; exit 1; }
command -v ninja >/dev/null || { echo "SKIPPED: no ninja" >&2; exit 77; }

# Packages that only the tests or benchmarks use.
test_only=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb openbox trayer imagemagick x11-utils
           xdotool libsm-dev libice-dev dbus dbus-daemon iproute2)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=stub_tree.sh
source "$(dirname "$0")/stub_tree.sh"
stub_tree "$src"
run() {
    run_script "$@"
    ((rc == 0)) || fail "$1 failed: $(tail -20 "$tmp/log/output")"
}

# The lists themselves: the run list holds no test package; the test list
# holds all of the run list.
mapfile -t run_list < <("$tree/scripts/deps.sh" --list)
mapfile -t test_list < <("$tree/scripts/deps.sh" --tests --list)
((${#run_list[@]} > 0)) || fail "deps.sh --list printed nothing"
for p in "${test_only[@]}"; do
    printf '%s\n' "${run_list[@]}" | grep -qx "$p" && fail "the run list holds the test package $p"
done
for p in "${run_list[@]}"; do
    printf '%s\n' "${test_list[@]}" | grep -qx "$p" || fail "the test list lacks $p of the run list"
done
printf '%s\n' "${test_list[@]}" | grep -qx libgtest-dev || fail "the test list lacks GoogleTest"
# Without a proportional font fontconfig answers "sans-serif" (and the
# window's "Tahoma") with Liberation Mono: the whole window in monospace.
printf '%s\n' "${run_list[@]}" | grep -qx fonts-dejavu-core || fail "the run list lacks a proportional default font"

# run.sh: installs the run list alone, configures without the test
# packages, builds the program and starts it.
run run.sh STUB_CONFIGURE=1
diff <(sort "$tmp/log/installed") <(printf '%s\n' "${run_list[@]}" | sort) >&2 \
    || fail "run.sh installed other packages than the run list"
grep -q -- '--target tarnwick_program' "$tmp/log/built" || fail "run.sh built more than the program"
[[ -f $tmp/log/started ]] || fail "run.sh did not start the program"

# test.sh: the test list, and the tests are run.
run test.sh
diff <(sort "$tmp/log/installed") <(printf '%s\n' "${test_list[@]}" | sort) >&2 \
    || fail "test.sh installed other packages than the test list"
[[ -f $tmp/log/tested ]] || fail "test.sh ran no tests"
echo "run.sh: the program's packages only; test.sh: the tests' too"
