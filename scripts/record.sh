#!/usr/bin/env bash
# Records the default microphone into a WAV file, building the recorder first if needed.
#   scripts/record.sh [--windows] OUTPUT.wav
# Type STOP (keep the file) or CANCEL (delete it) and Enter to end, or press Ctrl-D or Ctrl-C.
# --windows runs the Windows build under Wine instead of the native one.
set -euo pipefail

platform=linux
if [ "${1:-}" = "--windows" ]; then platform=windows; shift; fi
if [ $# -lt 1 ]; then
  echo "usage: scripts/record.sh [--windows] OUTPUT.wav" >&2
  exit 2
fi
output=$1
# A relative path names a file in the caller's folder, not in the repository's.
case "$output" in /*) ;; *) output="$PWD/$output" ;; esac
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh >/dev/null
cmake --preset "$platform" >/dev/null
cmake --build --preset "$platform" --target orlenda-recorder >/dev/null

echo "recording into $output: type STOP or CANCEL and Enter, or press Ctrl-D or Ctrl-C" >&2
if [ "$platform" = windows ]; then
  source scripts/test-env.sh wine
  exec "$WINE" build/windows/orlenda-recorder.exe --protocol 2 --output "Z:${output//\//\\}"
fi
exec build/linux/orlenda-recorder --protocol 2 --output "$output"
