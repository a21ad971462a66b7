#!/usr/bin/env bash
# run-in-lab.sh run by a user: with TARNWICK_TEST_SUDO (set by scripts/test.sh
# once sudo has said yes) it runs itself again under "sudo -n", passing the
# test's variables on; without it, or when sudo says no, the lab is skipped.
# A stand-in sudo records what it was asked; nothing is run as root by it.
# The scan worker's test program (its path the first argument) does the same,
# and so does a single test that needs root in another test program
# (test_formats, the second argument; tests/common/RootThroughSudo.h).
# Needs root to become an ordinary user (setpriv); run by a user with sudo
# given, it runs itself again as root.
#   test_lab_rights.sh TEST_SCAN TEST_FORMATS
set -euo pipefail
test_scan=${1:?path of test_scan}
test_formats=${2:?path of test_formats}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../common/root-through-sudo.sh
source "$here/../common/root-through-sudo.sh"
root_through_sudo "$0" "$@"
if [[ $(id -u) -ne 0 ]] || ! command -v setpriv >/dev/null; then
    echo "SKIPPED: needs root and setpriv to act as an ordinary user" >&2
    exit 77
fi
# The ordinary user runs copies, from a folder he can reach: the clone and
# the build may lie in a home folder of mode 0700, and $TMPDIR may be
# private too.
tmp=$(mktemp -d /tmp/tarnwick-rights-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
mkdir "$tmp/lab" "$tmp/common" "$tmp/bin"
cp "$here/../lab/run-in-lab.sh" "$here/../lab/lab.sh" "$tmp/lab/"
cp "$here/../common/root-through-sudo.sh" "$tmp/common/"
cp "$test_scan" "$tmp/bin/test_scan"
cp "$test_formats" "$tmp/bin/test_formats"
chmod -R a+rX "$tmp/lab" "$tmp/common" "$tmp/bin"
lab=$tmp/lab/run-in-lab.sh
test_scan=$tmp/bin/test_scan
test_formats=$tmp/bin/test_formats
cat >"$tmp/sudo" <<'FAKE'
#!/bin/sh
# "sudo -n true" answers $FAKE_SUDO_ANSWER; anything else is recorded.
if [ "$1 $2" = "-n true" ]; then exit "${FAKE_SUDO_ANSWER:-0}"; fi
printf '%s\n' "$@" >"$FAKE_SUDO_LOG"
exit 42
FAKE
chmod 755 "$tmp/sudo"
touch "$tmp/log" && chmod 666 "$tmp/log"

as_user() {
    (cd "$tmp" && setpriv --reuid=65534 --regid=65534 --clear-groups \
        env -i PATH="$tmp:/usr/sbin:/usr/bin:/sbin:/bin" FAKE_SUDO_LOG="$tmp/log" "$@")
}
fail() { echo "FAILED: $*" >&2; exit 1; }

# Asked for: sudo -n env <the test's variables> <run-in-lab.sh> <command>.
rc=0
as_user TARNWICK_TEST_SUDO=1 QT_QPA_PLATFORM=offscreen TARNWICK_LAB_SLOW_ECHO=/x/slow HOME=/nonexistent \
    "$lab" /bin/echo hi || rc=$?
[[ $rc -eq 42 ]] || fail "expected the stand-in sudo's status 42, got $rc"
mapfile -t asked <"$tmp/log"
[[ ${asked[0]} == -n && ${asked[1]} == env ]] || fail "asked: ${asked[*]}"
[[ ${asked[-3]} == "$lab" && ${asked[-2]} == /bin/echo && ${asked[-1]} == hi ]] || fail "asked: ${asked[*]}"
for var in TARNWICK_TEST_SUDO=1 QT_QPA_PLATFORM=offscreen TARNWICK_LAB_SLOW_ECHO=/x/slow; do
    printf '%s\n' "${asked[@]}" | grep -qx "$var" || fail "$var not passed on: ${asked[*]}"
done
printf '%s\n' "${asked[@]}" | grep -q '^HOME=' && fail "HOME passed on: ${asked[*]}"

# Not asked for, or refused: skipped, and sudo is not used.
for case in "" "TARNWICK_TEST_SUDO=1 FAKE_SUDO_ANSWER=1"; do
    : >"$tmp/log"
    rc=0
    # shellcheck disable=SC2086
    as_user $case "$lab" /bin/echo hi 2>/dev/null || rc=$?
    [[ $rc -eq 77 ]] || fail "case '$case': expected the skip status 77, got $rc"
    [[ ! -s $tmp/log ]] || fail "case '$case': sudo was asked: $(cat "$tmp/log")"
done
# The scan tests: the same request, for the test program itself.
: >"$tmp/log"
rc=0
as_user TARNWICK_TEST_SUDO=1 QT_QPA_PLATFORM=offscreen "$test_scan" --gtest_filter=X.Y >/dev/null 2>&1 || rc=$?
[[ $rc -eq 42 ]] || fail "test_scan: expected the stand-in sudo's status 42, got $rc"
mapfile -t asked <"$tmp/log"
expected=(-n env QT_QPA_PLATFORM=offscreen "$(readlink -f "$test_scan")" --gtest_filter=X.Y)
[[ "${asked[*]}" == "${expected[*]}" ]] || fail "test_scan asked: ${asked[*]}"
: >"$tmp/log"
as_user QT_QPA_PLATFORM=offscreen "$test_scan" --gtest_filter=X.Y >/dev/null 2>&1 || true
[[ ! -s $tmp/log ]] || fail "test_scan asked sudo unasked: $(cat "$tmp/log")"

# A test that needs root: that test alone runs again under sudo, and the
# run's outcome is the test's (here the stand-in's refusal: a failure).
root_test=AtomicSave.OnlyTheUsersOwnLinksAndRootsAreFollowed
: >"$tmp/log"
rc=0
out=$(as_user TARNWICK_TEST_SUDO=1 QT_QPA_PLATFORM=offscreen "$test_formats" --gtest_filter=$root_test 2>&1) || rc=$?
[[ $rc -ne 0 ]] || fail "test_formats passed though its run as root failed: $out"
mapfile -t asked <"$tmp/log"
expected=(-n env QT_QPA_PLATFORM=offscreen "$(readlink -f "$test_formats")" --gtest_filter=$root_test)
[[ "${asked[*]}" == "${expected[*]}" ]] || fail "test_formats asked: ${asked[*]}"
# Not asked for: skipped, and sudo is not used.
: >"$tmp/log"
out=$(as_user "$test_formats" --gtest_filter=$root_test 2>&1) || fail "test_formats failed: $out"
grep -qF "[  SKIPPED ] $root_test" <<<"$out" || fail "test_formats did not skip: $out"
[[ ! -s $tmp/log ]] || fail "test_formats asked sudo unasked: $(cat "$tmp/log")"

echo "run-in-lab.sh, the scan tests and single tests take root rights through sudo only when asked to"
