#!/usr/bin/env bash
# A failing test must be found again by its name: run once more (ctest -R,
# --gtest_filter) and compared between builds and runs. So every name that
# CTest registers, and every test of every test program, holds letters,
# digits, "_", "." and "/" only (never the printed bytes of a case, which
# change with every build), and a parameterised case carries a name of its
# own rather than its place in the table.
#
#   test_test_names.sh BUILD_DIR CTEST_COMMAND
set -uo pipefail
build=${1:?build folder}
ctest=${2:?ctest command}
bad=()
count=0

# What CTest registers (its discovery names value-parameterised cases).
# Listed from a copy of the build's test files: CTest writes its log into
# the folder it lists, where the run that runs this test keeps its own.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
while IFS= read -r -d '' file; do
    mkdir -p "$copy/${file%/*}"
    cp "$build/$file" "$copy/$file"
done < <(cd "$build" && find . -name CTestTestfile.cmake -print0)
while IFS= read -r name; do
    ((++count))
    [[ $name =~ ^[A-Za-z0-9_./]+$ ]] || bad+=("CTest: '$name'")
done < <("$ctest" --test-dir "$copy" -N 2>/dev/null | sed -nE 's/^ *Test +#[0-9]+: //p')
((count > 0)) || { echo "FAILED: ctest -N in $build lists no tests" >&2; exit 1; }

# What each test program holds, also those that CTest runs as one test.
programs=0
for program in "$build"/bin/test_*; do
    [[ -f $program && -x $program && $program != *.so ]] || continue
    ((++programs))
    listing=$(env -u TARNWICK_FAKE_SESSION_MANAGER -u TARNWICK_DESKTOP QT_QPA_PLATFORM=offscreen \
        DBUS_SESSION_BUS_ADDRESS=disabled: timeout 60 "$program" --gtest_list_tests 2>/dev/null) || {
        bad+=("$(basename "$program"): --gtest_list_tests failed")
        continue
    }
    suite=
    while IFS= read -r line; do
        line=${line%%#*}                       # the printed parameter, if any
        line=${line%"${line##*[! ]}"}          # trailing blanks
        if [[ $line != " "* ]]; then
            suite=$line
            continue
        fi
        test=${line##* }
        name=$suite$test
        if [[ ! $name =~ ^[A-Za-z0-9_./]+$ ]]; then
            bad+=("$(basename "$program"): '$name'")
        elif [[ $suite == */* && $test =~ /[0-9]+$ ]]; then
            bad+=("$(basename "$program"): '$name' is numbered, not named")
        fi
    done <<<"$listing"
done
((programs > 0)) || { echo "FAILED: no test programs in $build/bin" >&2; exit 1; }

if ((${#bad[@]})); then
    echo "FAILED: test names that cannot be run again by name or compared between builds:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "$count CTest names and the tests of $programs programs are named readably"
