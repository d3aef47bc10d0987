#!/usr/bin/env bash
# Runs every test on this machine, installing and building whatever is missing:
# the native build's unit and end-to-end tests, and the Windows build's under Wine, in one
# ctest run. Extra arguments go to ctest (for instance -R overlay).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
cmake --preset windows >/dev/null
cmake --build --preset windows
cmake --preset linux >/dev/null
cmake --build --preset linux

source scripts/test-env.sh pulse display wine
ctest --preset linux -j2 "$@"
