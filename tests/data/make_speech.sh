#!/usr/bin/env bash
# Makes speech_pauses.wav, the speech detector's fixture: espeak-ng's voice at 16 kHz mono
# 16-bit, 1 s of digital silence, a phrase, a 0.6 s pause, a second phrase, 0.5 s of silence.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
espeak-ng -v en -s 160 -w "$tmp/a.wav" "Please take a note."
espeak-ng -v en -s 160 -w "$tmp/b.wav" "The meeting moves to Thursday."
for part in a b; do
  # espeak-ng's own lead-in and tail are trimmed, so the pauses are the ones given here.
  sox "$tmp/$part.wav" -r 16000 -c 1 -b 16 "$tmp/$part-16k.wav" silence 1 0.01 0.1% reverse silence 1 0.01 0.1% reverse
done
sox -n -r 16000 -c 1 -b 16 "$tmp/lead.wav" trim 0 1.0
sox -n -r 16000 -c 1 -b 16 "$tmp/pause.wav" trim 0 0.6
sox -n -r 16000 -c 1 -b 16 "$tmp/tail.wav" trim 0 0.5
sox "$tmp/lead.wav" "$tmp/a-16k.wav" "$tmp/pause.wav" "$tmp/b-16k.wav" "$tmp/tail.wav" \
  speech_pauses.wav
