#!/usr/bin/env bash
# Benchmarks the recorder beside its peers, all recording the same PulseAudio source in one
# run: the native build (without a display, and again with its overlay on an Xvfb display),
# the Windows build under Wine, parecord and sox's rec. Prints one table: launch to READY,
# STOP to STOPPED (peers: SIGINT to exit), CPU per minute recorded, peak resident memory (and
# what the overlay adds to it), audio kept against launch to stop, and gaps in a steady tone;
# the native build's figures are checked against its targets (PASS/MISS).
#
#   bench/bench.sh [options]
#     --linux-build DIR    folder with orlenda-recorder (default: build/linux if it holds
#                          one, else build/bench-linux, configured and built here)
#     --windows-build DIR  folder with orlenda-recorder.exe (default: build/windows if it
#                          holds one, else build/bench-windows, configured and built here)
#     --rebuild            build both into build/bench-linux and build/bench-windows from the
#                          current sources, even when build/linux and build/windows exist
#     --runs N             start/stop runs per program for the latency figures (default 20)
#     --hold S             seconds each of those runs records (default 1)
#     --duration S         seconds of the long run for CPU, memory and continuity (default 20)
#     --only LIST          programs to run, comma-separated: native,overlay,wine,parecord,rec
#                          (default all; overlay is the native build with its overlay)
#     --tone-hz HZ         frequency of the test tone (default 1000). At 1000 Hz a loss of a
#                          whole number of milliseconds keeps the phase and only silence shows;
#                          a frequency such as 1031 makes such losses visible as phase jumps.
#     --keep DIR           keep the WAV files of the last runs in DIR (with --soak, also
#                          each build's samples as soak-<build>.csv)
#     --tmpfs              write the WAV files to a tmpfs mounted for the run (needs root)
#                          instead of a folder on the disk: STOP -> STOPPED includes the flush
#                          of the file to its device, which costs next to nothing there, so
#                          the two runs' difference is what the flush costs
#     --raw FILE           also write the figures of every run to FILE (JSON)
#     --soak MINUTES       instead: the soak. The recorder builds (native, wine; --only picks)
#                          record the tone side by side for MINUTES; every 10 s their resident
#                          memory is read. Reports memory over time (flat or growing), the
#                          tone's continuity and the final sizes against the file. Exit status
#                          1 when a run failed or a file's sizes are wrong.
#     --session            instead: the session's costs (bench/session_bench.py): the armed
#                          session's CPU against the capture floor (the target
#                          orlenda-capture-floor, beside each build's recorder), START to
#                          READY, and 200 takes in one session (resident memory and open files
#                          at the 10th and the last take). --only picks native, wine.
#     --stream             instead: the stream's costs (bench/stream_bench.py): CPU per minute
#                          of a take with --stream against one without, side by side (target
#                          <= 1.2x), and a sample captured to its AUDIO line read by the
#                          parent, on the audio's own clock (target p95 <= 80 ms). --only
#                          picks native, wine. With --soak, the soak records with --stream
#                          (its parent reads every line), so the memory shows the stream too.
#     --cost               instead: the recorder's cost against the capture floor
#                          (bench/cost_bench.py): CPU per minute and peak memory of the
#                          floor, the native build without a display and with its overlay,
#                          and the floor and the recorder under Wine, 20 s each, interleaved
#                          three times; the targets as ratios, PASS or MISS; and beside the
#                          floor the speech detector's own CPU per minute of audio
#                          (bench/speech_detector_bench.cpp, target <= 0.03 s) and memory.
#                          --duration sets the seconds of each run. --only picks native,
#                          overlay, wine.
#     --baseline-linux-build DIR, --baseline-windows-build DIR
#                          with --cost: an earlier build of the recorder (a folder with
#                          orlenda-recorder, or orlenda-recorder.exe) measured beside the
#                          current one in the same rounds, as rows "native (baseline)",
#                          "overlay (baseline)" and "wine (baseline)", and per program the
#                          current build against it (CPU <= 1.05x, memory <= +0.3 MB)
#     --formats            instead: what each file format costs (bench/formats_bench.py):
#                          bytes per minute of speech and of a tone, CPU per minute, and
#                          STOP -> STOPPED, for WAV, FLAC and Opus at 24 kbit/s; Opus's CPU
#                          against WAV's. --only picks native, wine; --runs and --hold as
#                          above, --seconds S per long take (default 30), --rounds N of them
#                          (default 2).
# The defaults take about four minutes. Services are the bench's own, from scripts/test-env.sh
# (PulseAudio server and Wine prefix under ORLENDA_STATE, default /tmp/orlenda-bench, and an
# Xvfb display ORLENDA_DISPLAY, default :72), so tones played by other test runs never reach
# it and its overlays never show on the tests' screen. Exit status 1 when a native run (with
# or without the overlay) failed; the targets only report. Never builds into build/linux or
# build/windows.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD

linux_build=""
windows_build=""
rebuild=0
keep=""
only=native,overlay,wine,parecord,rec
soak=""
session=0
stream=0
cost=0
formats=0
tmpfs=0
baseline_linux_build=""
baseline_windows_build=""
bench_args=()
formats_args=()
soak_args=()
# Paths given on the command line are relative to where the bench was started from.
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$caller/$1" ;; esac; }
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --linux-build) linux_build=${2:?}; shift 2 ;;
    --windows-build) windows_build=${2:?}; shift 2 ;;
    --baseline-linux-build) baseline_linux_build=$(absolute "${2:?}"); shift 2 ;;
    --baseline-windows-build) baseline_windows_build=$(absolute "${2:?}"); shift 2 ;;
    --rebuild) rebuild=1; shift ;;
    --keep) keep=$(absolute "${2:?}"); shift 2 ;;
    --only) only=${2:?}; shift 2 ;;
    --soak) soak=${2:?}; shift 2 ;;
    --tmpfs) tmpfs=1; shift ;;
    --session) session=1; shift ;;
    --stream) stream=1; shift ;;
    --cost) cost=1; shift ;;
    --formats) formats=1; shift ;;
    --seconds | --rounds) formats_args+=("$1" "${2:?}"); shift 2 ;;
    --tone-hz) bench_args+=("$1" "${2:?}"); soak_args+=("$1" "$2"); shift 2 ;;
    --runs | --hold) bench_args+=("$1" "${2:?}"); formats_args+=("$1" "$2"); shift 2 ;;
    --duration) bench_args+=("$1" "${2:?}"); shift 2 ;;
    --raw) bench_args+=("$1" "$(absolute "${2:?}")"); shift 2 ;;
    -h | --help) usage ;;
    *) echo "bench: unknown option $1" >&2; usage ;;
  esac
done

# Picks the folder for one build: the one given, the shared one when built, or our own.
pick_build() {
  local given=$1 shared=$2 own=$3 exe=$4
  if [ -n "$given" ]; then
    absolute "$given"
  elif [ "$rebuild" = 0 ] && [ -x "$root/$shared/$exe" ]; then
    echo "$root/$shared"
  else
    echo "$root/$own"
  fi
}
wants() { case ",$only," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }
linux_build=$(pick_build "$linux_build" build/linux build/bench-linux orlenda-recorder)
windows_build=$(pick_build "$windows_build" build/windows build/bench-windows orlenda-recorder.exe)
wants native || wants overlay || linux_build=""
wants wine || windows_build=""
if [ "$cost" = 0 ] && [ -n "$baseline_linux_build$baseline_windows_build" ]; then
  echo "bench: a baseline build is measured only with --cost" >&2
  exit 2
fi
wants native || wants overlay || baseline_linux_build=""
wants wine || baseline_windows_build=""

# Only our own folders are (re)built; the shared ones and the given ones are used as they are.
case "$linux_build $windows_build" in
  *"$root/build/bench-"*) bash scripts/bootstrap.sh >/dev/null ;;
esac
if [ "$windows_build" = "$root/build/bench-windows" ]; then
  echo "bench: building $windows_build" >&2
  cmake --preset windows -B "$windows_build" >/dev/null
  cmake --build "$windows_build" --target orlenda-recorder orlenda-capture-floor >/dev/null
fi
if [ "$linux_build" = "$root/build/bench-linux" ]; then
  echo "bench: building $linux_build" >&2
  cmake --preset linux -B "$linux_build" -DORLENDA_WINDOWS_BUILD_DIR="$windows_build" >/dev/null
  cmake --build "$linux_build" --target orlenda-recorder orlenda-capture-floor >/dev/null
fi
native_exe=${linux_build:+$linux_build/orlenda-recorder}
windows_exe=${windows_build:+$windows_build/orlenda-recorder.exe}
baseline_native_exe=${baseline_linux_build:+$baseline_linux_build/orlenda-recorder}
baseline_windows_exe=${baseline_windows_build:+$baseline_windows_build/orlenda-recorder.exe}
for exe in $native_exe $windows_exe $baseline_native_exe $baseline_windows_exe; do
  if [ ! -f "$exe" ]; then
    echo "bench: $exe is missing; build it or pass another folder" >&2
    exit 2
  fi
done
for tool in parecord rec pactl sox python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench: $tool is missing (scripts/bootstrap.sh installs it)" >&2
    exit 2
  fi
done

export ORLENDA_STATE=${ORLENDA_STATE:-/tmp/orlenda-bench}
export ORLENDA_DISPLAY=${ORLENDA_DISPLAY:-:72}
# The recorders run without a screen, except the native build's run with its overlay.
unset DISPLAY
services=pulse
if wants overlay; then services="$services display"; fi
if wants wine; then services="$services wine"; fi
# Sourced without errexit: a step that finds its service already running must not end the
# bench; what matters is checked below.
set +e
# shellcheck disable=SC2086
source scripts/test-env.sh $services
set -e
if ! pactl info >/dev/null 2>&1; then
  echo "bench: the PulseAudio server of $ORLENDA_STATE did not start" >&2
  exit 2
fi

work=${keep:-$(mktemp -d "${TMPDIR:-/tmp}/orlenda-bench-XXXXXX")}
[ -n "$keep" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work"
work=$(cd "$work" && pwd)
if [ "$tmpfs" = 1 ]; then
  work="$work/tmpfs"
  mkdir -p "$work"
  mount -t tmpfs -o size=512m tmpfs "$work"
  trap 'umount "$work"; [ -n "$keep" ] || rm -rf "${work%/tmpfs}"' EXIT
  echo "bench: the files go to a tmpfs on $work" >&2
fi

[ -z "$native_exe" ] || echo "bench: native $native_exe" >&2
[ -z "$windows_exe" ] || echo "bench: Windows $windows_exe" >&2
[ -z "$baseline_native_exe" ] || echo "bench: native baseline $baseline_native_exe" >&2
[ -z "$baseline_windows_exe" ] || echo "bench: Windows baseline $baseline_windows_exe" >&2
if [ "$cost" = 1 ]; then
  seconds=20
  for ((i = 0; i < ${#bench_args[@]}; i++)); do
    [ "${bench_args[$i]}" = --duration ] && seconds=${bench_args[$((i + 1))]}
  done
  python3 -B bench/cost_bench.py --native-exe "$native_exe" --windows-exe "$windows_exe" \
    --work "$work" --only "$only" --seconds "$seconds" \
    --baseline-native-exe "$baseline_native_exe" --baseline-windows-exe "$baseline_windows_exe"
  exit $?
fi
if [ "$formats" = 1 ]; then
  python3 -B bench/formats_bench.py --native-exe "$native_exe" --windows-exe "$windows_exe" \
    --only "$only" ${formats_args[@]+"${formats_args[@]}"}
  exit $?
fi
if [ "$session" = 1 ]; then
  python3 -B bench/session_bench.py --native-exe "$native_exe" --windows-exe "$windows_exe" \
    --work "$work" --only "$only"
  exit $?
fi
if [ "$stream" = 1 ] && [ -z "$soak" ]; then
  python3 -B bench/stream_bench.py --native-exe "$native_exe" --windows-exe "$windows_exe" \
    --work "$work" --only "$only"
  exit $?
fi
if [ -n "$soak" ]; then
  python3 -B bench/soak.py --native-exe "$native_exe" --windows-exe "$windows_exe" \
    --work "$work" --minutes "$soak" --only "$only" ${keep:+--keep} \
    $([ "$stream" = 1 ] && echo --stream) \
    ${soak_args[@]+"${soak_args[@]}"}
  exit 0
fi
python3 -B bench/bench.py --native-exe "$native_exe" --windows-exe "$windows_exe" --work "$work" \
  --only "$only" ${bench_args[@]+"${bench_args[@]}"}
