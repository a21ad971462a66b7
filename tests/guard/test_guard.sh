#!/usr/bin/env bash
# The guard itself, on folders of its own: every kind of change to what it
# watches fails the check; a run that changed nothing, or only what the build
# writes, passes.
set -euo pipefail
guard=$(cd "$(dirname "$0")" && pwd)/user_files_guard.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME=$tmp/config

setup() {
    rm -rf "$tmp/bin" "$tmp/run" "$tmp/config" "$tmp/state"
    mkdir -p "$tmp/bin" "$tmp/run/app/CMakeFiles" "$tmp/config/Brackenfold Software" "$tmp/config/autostart"
    echo history >"$tmp/bin/history.dat"
    echo "add_test()" >"$tmp/run/app/t_tests.cmake"
    echo settings >"$tmp/config/Brackenfold Software/Tarnwick.conf"
}

# name | change made between snapshot and check | expected result
cases=(
    "nothing|:|pass"
    "build files only|touch '$tmp/run/app/CMakeFiles/x.o'; echo 'add_test(x)' >'$tmp/run/app/t_tests.cmake'|pass"
    "new file beside the program|echo x >'$tmp/bin/Tarnwick.log'|fail"
    "history overwritten in place, same size|sleep 0.01; echo HISTORY >'$tmp/bin/history.dat'|fail"
    "history replaced by rename|cp '$tmp/bin/history.dat' '$tmp/n' && mv '$tmp/n' '$tmp/bin/history.dat'|fail"
    "file made and removed again beside the program|sleep 0.01; touch '$tmp/bin/t' && rm '$tmp/bin/t'|fail"
    "log in a run folder|echo x >'$tmp/run/app/Tarnwick.log'|fail"
    "settings rewritten|sleep 0.01; echo other >'$tmp/config/Brackenfold Software/Tarnwick.conf'|fail"
    "settings folder removed|rm -r '$tmp/config/Brackenfold Software'|fail"
    "autostart entry made|echo x >'$tmp/config/autostart/Tarnwick.desktop'|fail"
)
failed=0
for c in "${cases[@]}"; do
    IFS='|' read -r name change expected <<<"$c"
    setup
    "$guard" snapshot "$tmp/state/snapshot" "$tmp/bin" "$tmp/run"
    eval "$change"
    if "$guard" check "$tmp/state/snapshot" "$tmp/bin" "$tmp/run" 2>/dev/null; then got=pass; else got=fail; fi
    if [[ $got != "$expected" ]]; then
        echo "FAILED: $name: the check gave $got, expected $expected" >&2
        failed=1
    fi
done
exit "$failed"
