# Sourced by the set-up scripts' tests: a copy of the tree whose scripts/ is
# real and whose package, build and root tools are stand-ins, so that
# scripts/run.sh and scripts/test.sh run from start to end and nothing is
# installed, configured for real (unless asked), built, started or changed
# on the machine.
#
#   stub_tree SOURCE_DIR    makes $tmp/tree and the stand-ins in $tmp/bin
#                           ($tmp: a folder the test made and removes)
#   run_script SCRIPT [ENV=VALUE...]   runs scripts/SCRIPT in the tree;
#                           its output in $tmp/log/output, its status in $rc
#
# Every stand-in appends what it was asked to $STUB_LOG/calls, in order.
# id answers STUB_UID (default 0) and STUB_GROUPS; sudo answers with
# STUB_SUDO (default 0: yes) and, when yes, runs the rest of its command
# line (-v and -n -v: nothing to run); sysctl -p FILE writes the range FILE sets to $TARNWICK_PING_RANGE,
# as the kernel takes it, unless STUB_SYSCTL_IGNORED is set.

stub_tree() {
    local src entry
    src=$(readlink -f "$1")
    real_cmake=$(command -v cmake) || { echo "SKIPPED: no cmake" >&2; exit 77; }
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
echo "apt-get $*" >>"$STUB_LOG/calls"
[ "$1" = update ] && exit 0
shift 3  # install -y -q
printf '%s\n' "$@" >"$STUB_LOG/installed"
EOF
    # cmake: builds are recorded; a configuration runs for real where the
    # test asks for it (STUB_CONFIGURE), else it is recorded too.
    cat >"$tmp/bin/cmake" <<EOF
#!/bin/sh
echo "cmake \$*" >>"\$STUB_LOG/calls"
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
echo "ctest $*" >>"$STUB_LOG/calls"
echo ran >"$STUB_LOG/tested"
EOF
    cat >"$tmp/bin/id" <<'EOF'
#!/bin/sh
case "$1" in
-u) echo "${STUB_UID:-0}" ;;
-G) echo "${STUB_GROUPS:-0}" ;;
*) exit 1 ;;
esac
EOF
    cat >"$tmp/bin/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$STUB_LOG/calls"
[ "${STUB_SUDO:-0}" = 0 ] || exit 1
case "$1" in
-v) exit 0 ;;
-n) shift; [ "$1" = -v ] && exit 0 ;;
esac
exec "$@"
EOF
    cat >"$tmp/bin/sysctl" <<'EOF'
#!/bin/sh
echo "sysctl $*" >>"$STUB_LOG/calls"
[ "$1 $2" = "-q -p" ] || exit 1
[ -n "$STUB_SYSCTL_IGNORED" ] && exit 0
sed -n 's/^net\.ipv4\.ping_group_range *= *\([0-9]*\) \([0-9]*\)$/\1	\2/p' "$3" >"$TARNWICK_PING_RANGE"
EOF
    chmod 755 "$tmp/bin"/*
}

# run.sh ends by starting the program: a stand-in records that.
run_script() {
    local script=$1
    shift
    rm -rf "$tree/build" "$tmp/log"
    mkdir -p "$tmp/log"
    : >"$tmp/log/calls"
    if [[ $script == run.sh ]]; then
        mkdir -p "$tree/build/bin"
        printf '#!/bin/sh\necho started >"$STUB_LOG/started"\n' >"$tree/build/bin/Tarnwick"
        chmod 755 "$tree/build/bin/Tarnwick"
    fi
    rc=0
    env PATH="$tmp/bin:$PATH" STUB_LOG="$tmp/log" "$@" "$tree/scripts/$script" >"$tmp/log/output" 2>&1 || rc=$?
}
