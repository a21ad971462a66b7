# Sourced by a test script that needs root. Run by a user through
# scripts/test.sh, which has asked sudo once and set TARNWICK_TEST_SUDO, the
# script runs itself again under "sudo -n", passing on CI, QT_QPA_PLATFORM
# and the TARNWICK_* variables; otherwise, or when sudo says no, it goes on
# as it is (and skips what needs root).
#
#   root_through_sudo "$0" "$@"
root_through_sudo() {
    [[ $(id -u) -ne 0 && -n ${TARNWICK_TEST_SUDO:-} ]] || return 0
    command -v sudo >/dev/null && sudo -n true 2>/dev/null || return 0
    local keep=() name
    for name in $(compgen -e); do
        case $name in
        CI | QT_QPA_PLATFORM | TARNWICK_*) keep+=("$name=${!name}") ;;
        esac
    done
    exec sudo -n env "${keep[@]}" "$(readlink -f "$1")" "${@:2}"
}
