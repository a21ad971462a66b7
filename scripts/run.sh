#!/usr/bin/env bash
# Installs what is missing, builds the program (not the tests) and starts it.
# Only the package installation asks for root rights (through sudo, unless
# you are root); the build and the program run as you.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh --program
exec build/bin/Tarnwick "$@"
