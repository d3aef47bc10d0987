#!/usr/bin/env bash
# Runs the Windows build under Wine in place of the native executable, for parents that
# start the recorder by a path of their own (the example parents): the arguments are passed
# on, with a Linux path after the first --output given as Wine names it (Z: is the root).
# The executable is $ORLENDA_EXE; exec keeps this process's id, so a kill reaches the
# recorder itself.
set -euo pipefail
args=()
converted=0
while [ $# -gt 0 ]; do
  args+=("$1")
  if [ "$converted" = 0 ] && [ "$1" = --output ] && [ $# -gt 1 ]; then
    converted=1
    shift
    case "$1" in
      /*) args+=("Z:${1//\//\\}") ;;
      *) args+=("$1") ;;
    esac
  fi
  shift
done
exec "${WINE:-/usr/lib/wine/wine64}" "${ORLENDA_EXE:?the Windows executable}" "${args[@]}"
