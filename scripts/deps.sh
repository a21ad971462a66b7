#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tarnwick
# need, and only those that are missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-svg-dev libqt6svg6
  fonts-liberation
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 xvfb openbox trayer imagemagick dbus
  x11-utils libsm-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
