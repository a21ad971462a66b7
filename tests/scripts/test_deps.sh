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
real_cmake=$(command -v cmake) || { echo "SKIPPED: no cmake" >&2; exit 77; }
command -v ninja >/dev/null || { echo "SKIPPED: no ninja" >&2; exit 77; }

# Packages that only the tests or benchmarks use.
test_only=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb openbox trayer imagemagick x11-utils
           xdotool libsm-dev libice-dev dbus dbus-daemon iproute2)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tree=$tmp/tree
mkdir -p "$tree" "$tmp/bin"
for entry in "$src"/*; do
    [[ $(basename "$entry") == build* ]] || ln -s "$entry" "$tree/"
done
rm "$tree/scripts"
cp -r "$src/scripts" "$tree/scripts"

cat >"$tmp/bin/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$tmp/bin/apt-get" <<'EOF'
#!/bin/sh
[ "$1" = update ] && exit 0
shift 3  # install -y -q
printf '%s\n' "$@" >"$STUB_LOG/installed"
EOF
# cmake: builds are recorded; a configuration runs for real where the test
# asks for it (STUB_CONFIGURE), else it is recorded too.
cat >"$tmp/bin/cmake" <<EOF
#!/bin/sh
case "\$1" in
--build) echo "\$@" >"\$STUB_LOG/built"; exit 0 ;;
esac
if [ -z "\$STUB_CONFIGURE" ]; then
    mkdir -p build
    echo "\$@" >"\$STUB_LOG/configured"
    exit 0
fi
exec "$real_cmake" "\$@" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
EOF
cat >"$tmp/bin/ctest" <<'EOF'
#!/bin/sh
echo ran >"$STUB_LOG/tested"
EOF
cat >"$tmp/bin/id" <<'EOF'
#!/bin/sh
echo 0
EOF
chmod 755 "$tmp/bin"/*

# run.sh ends by starting the program: a stand-in records that.
run() {
    local script=$1 configure=${2:-}
    rm -rf "$tree/build" "$tmp/log"
    mkdir -p "$tmp/log"
    if [[ $script == run.sh ]]; then
        mkdir -p "$tree/build/bin"
        printf '#!/bin/sh\necho started >"$STUB_LOG/started"\n' >"$tree/build/bin/Tarnwick"
        chmod 755 "$tree/build/bin/Tarnwick"
    fi
    PATH="$tmp/bin:$PATH" STUB_LOG=$tmp/log STUB_CONFIGURE=$configure "$tree/scripts/$script" >"$tmp/log/output" 2>&1 \
        || fail "$script failed: $(tail -20 "$tmp/log/output")"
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

# run.sh: installs the run list alone, configures without the test
# packages, builds the program and starts it.
run run.sh configure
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
