#!/usr/bin/env bash
# Installs what is missing, builds the program (not the tests) and starts it.
# Root rights are asked for (through sudo, unless you are root) only to
# install missing packages and, where your groups may not open ping sockets,
# to open them (scripts/ping-sockets.sh, first of all); the build and the
# program run as you.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ping-sockets.sh run.sh
scripts/deps.sh
scripts/build.sh --program
exec build/bin/Tarnwick "$@"
