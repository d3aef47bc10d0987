#!/usr/bin/env bash
# Runs one fuzzer for a bounded time from a copy of its seeds (the repository's corpus is
# never written). Fails on any crash, timeout, memory blow-up or sanitizer report; the
# input that showed it is kept in the artefacts folder.
#   run_fuzzer.sh FUZZER SEEDS DICTIONARY ARTEFACTS SECONDS
set -euo pipefail
fuzzer=$1 seeds=$2 dictionary=$3 artefacts=$4 seconds=$5

corpus=$(mktemp -d "${TMPDIR:-/tmp}/orlenda-fuzz-XXXXXX")
trap 'rm -rf "$corpus"' EXIT
cp "$seeds"/* "$corpus"/
mkdir -p "$artefacts"

# -timeout: one input running for seconds is a hang; -rss_limit_mb: a blow-up, not a slow
# leak. Leak detection stays on: nothing here may leak.
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
  -dict="$dictionary" -artifact_prefix="$artefacts/$(basename "$fuzzer")-" "$corpus"
