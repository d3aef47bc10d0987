#!/usr/bin/env bash
# Runs every test on this machine, installing and building whatever is missing:
# the native build's unit and end-to-end tests, and the Windows build's under Wine, in one
# ctest run; before it, the native tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, the native end-to-end suites under ThreadSanitizer, and the
# fuzzers for half a minute each. Extra arguments go to the main ctest run (for instance
# -R overlay).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
cmake --preset windows >/dev/null
cmake --build --preset windows
cmake --preset linux >/dev/null
cmake --build --preset linux
cmake --preset linux-sanitize >/dev/null
cmake --build --preset linux-sanitize
cmake --preset linux-tsan >/dev/null
cmake --build --preset linux-tsan
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

source scripts/test-env.sh pulse display wine
# Leak detection stays off there: libpulse leaks on a failed connection, which one test makes.
ctest --preset linux-sanitize -j2
ctest --preset linux-tsan -j2
ctest --preset fuzz -j2
ctest --preset linux -j2 "$@"
