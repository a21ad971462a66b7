#!/usr/bin/env bash
# Installs the Debian 12 packages that Tarnwick needs, and only those that are
# missing. Only the installation itself runs with root rights: through sudo
# unless you are root.
#
#   deps.sh [--tests] [--list]
#
# Without --tests: what building and running the program needs
# (scripts/run.sh). --tests adds what the tests and benchmarks need
# (scripts/test.sh). --list prints the packages, one a line, and installs
# nothing.
set -euo pipefail

# Building and running the program. The Qt development packages bring the
# libraries and the X platform plugin the program loads (Qt's CMake files
# look some of them up with pkg-config); Liberation Sans stands in for Arial.
# DejaVu is the proportional default font Debian's desktops bring: without
# it fontconfig answers "sans-serif" with Liberation Mono.
program=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev
  fonts-liberation fonts-dejavu-core
)
# The tests and benchmarks: GoogleTest and the benchmark library; the network
# lab's namespaces (ip, tc); a private X desktop (Xvfb, openbox, trayer as the
# notification area, xprop and xwininfo, xdotool for pointer and keys, the
# xcb library for asking the window manager as a taskbar does); libSM
# for the session manager stand-in; dbus-run-session for a session bus of the
# tests' own.
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev
  iproute2
  xvfb openbox trayer x11-utils xdotool libxcb1-dev
  libsm-dev
  dbus-daemon
)

packages=("${program[@]}")
list=0
for arg in "$@"; do
  case $arg in
    --tests) packages+=("${tests[@]}") ;;
    --list) list=1 ;;
    *) echo "usage: deps.sh [--tests] [--list]" >&2; exit 2 ;;
  esac
done
if ((list)); then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "deps.sh: these packages are missing; install them as root: ${missing[*]}" >&2
      exit 1
    fi
    echo "deps.sh: installing ${missing[*]} with sudo" >&2
    SUDO=(sudo)
  fi
  "${SUDO[@]}" apt-get update -q
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi
