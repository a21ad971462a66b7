#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tarnwick
# need, and only those that are missing. Only the installation itself runs
# with root rights: through sudo unless you are root.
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
