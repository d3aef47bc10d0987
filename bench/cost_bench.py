#!/usr/bin/env python3
"""The recorder's cost against the audio library's floor; run through bench/bench.sh --cost.

The floor is orlenda-capture-floor: the audio library alone, capturing at the recorder's
configuration into the library's WAV encoder, built from the same header and settings. Each
program records the same tone for --seconds, one after the other, and the whole sequence is
repeated --rounds times, interleaved, so that a machine busier in one stretch weighs on every
program alike. CPU is the process's whole time (user and system, every thread, start-up and
shut-down included) per minute recorded; memory is its peak resident size (VmHWM). Each
figure is the median over the rounds.

Targets, as ratios against figures of the same run:
  - native without a display: CPU <= 1.23x the floor's, memory <= the floor's + 0.8 MB;
  - native with the overlay: CPU <= the run without a display + 0.15 s per minute, memory <=
    the run without a display + 3 MB;
  - under Wine: CPU <= 1.2x the floor cross-built with the same settings, in the same prefix;
    the memory beyond that floor's is printed, and the README says what it is made of.
    Under Wine the figures are the Wine process that runs the program; wineserver, which the
    programs of a prefix share, is left out on both sides.
The speech detector, which runs on the audio thread, is measured by itself beside the floor:
bench/speech_detector_bench.cpp, built here natively (and cross-built, run under Wine, when
the Windows build is measured) with the builds' optimisation, feeds it 10 minutes of
generated audio. Target: <= 0.03 s of CPU per minute of audio natively, and its record (all
the memory it uses) <= 1 MB.

With --baseline-native-exe and --baseline-windows-exe, an earlier build of the recorder runs
beside the current one in the same rounds (the two swap places every other round), as rows
"native (baseline)", "overlay (baseline)" and "wine (baseline)"; for each program the current
build's CPU is set against the baseline's (target <= 1.05x) and its memory too (target <= the
baseline's + 0.3 MB). The floors are the current build's.
Standard library only.
"""

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

import bench

NATIVE_CPU_RATIO = 1.23
NATIVE_RSS_OVER_MB = 0.8
OVERLAY_CPU_OVER_S = 0.15
OVERLAY_RSS_OVER_MB = 3.0
WINE_CPU_RATIO = 1.2
DETECTOR_CPU_S = 0.03
DETECTOR_BYTES = 1024 * 1024
# Against a baseline build: the machine's noise between rounds, beyond which a change costs.
BASELINE_CPU_RATIO = 1.05
BASELINE_RSS_OVER_MB = 0.3
BASELINE = " (baseline)"
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
DETECTOR_SOURCES = [os.path.join(ROOT, "bench", "speech_detector_bench.cpp"),
                    os.path.join(ROOT, "capture", "speech_detector.cpp")]


class Contestant:
    def __init__(self, name, argv, eol=b"\n", display=False, stop=b"STOP"):
        self.name = name
        self.argv = argv  # function of the output path (Linux)
        self.eol = eol
        self.display = display
        self.stop = stop


def run(contestant, path, seconds):
    """One run: (CPU seconds per minute, peak resident MB), or raises on a failed run."""
    env = dict(os.environ)
    if not contestant.display:
        env.pop("DISPLAY", None)
    proc = subprocess.Popen(contestant.argv(path), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)
    ready = threading.Event()
    lines = []

    def read():
        for line in proc.stdout:
            lines.append(line)
            if line.rstrip(b"\r\n") == b"READY":
                ready.set()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    started = time.monotonic()
    peak = 0
    if not ready.wait(15):
        proc.kill()
        proc.wait()
        raise RuntimeError("%s: no READY (%s)" % (contestant.name, proc.stderr.read()[:200]))
    while time.monotonic() - started < seconds:
        peak = max(peak, bench.peak_resident_kb(proc.pid))
        time.sleep(0.5)
    peak = max(peak, bench.peak_resident_kb(proc.pid))
    proc.stdin.write(contestant.stop + contestant.eol)
    proc.stdin.flush()
    _, status, usage = os.wait4(proc.pid, 0)
    status = os.waitstatus_to_exitcode(status)
    proc.returncode = status
    elapsed = time.monotonic() - started
    reader.join(5)
    if status != 0:
        raise RuntimeError("%s: exit status %d" % (contestant.name, status))
    cpu = usage.ru_utime + usage.ru_stime
    return cpu * 60.0 / elapsed, peak / 1024.0


def detector_cost(work, compiler, run_prefix, name):
    """(CPU seconds per minute of audio, bytes) of the speech detector, built with compiler."""
    exe = os.path.join(work, name)
    subprocess.run([compiler, "-std=c++17", "-O2", "-I", ROOT] + DETECTOR_SOURCES +
                   (["-static"] if exe.endswith(".exe") else []) + ["-o", exe], check=True)
    out = subprocess.run(run_prefix + [exe, "10"], capture_output=True, check=True).stdout
    words = out.decode().split()
    return float(words[2]), int(words[-2])


def verdict(value, limit):
    return "PASS" if value <= limit else "MISS by %.0f %%" % (100.0 * (value - limit) / limit)


def in_round(contestants, n):
    """The order of round n: a baseline swaps places with the build it is set against every
    other round, so that neither always runs first in a stretch of the machine's load."""
    order = list(contestants)
    if n % 2:
        for i in range(len(order) - 1):
            if order[i + 1].name == order[i].name + BASELINE:
                order[i], order[i + 1] = order[i + 1], order[i]
    return order


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native-exe", default="")
    parser.add_argument("--windows-exe", default="")
    parser.add_argument("--only", default="native,overlay,wine")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--work", required=True)
    parser.add_argument("--baseline-native-exe", default="")
    parser.add_argument("--baseline-windows-exe", default="")
    args = parser.parse_args()
    only = args.only.split(",")
    wine = os.environ.get("WINE", "/usr/lib/wine/wine64")
    contestants = []
    if args.native_exe and ("native" in only or "overlay" in only):
        floor = os.path.join(os.path.dirname(args.native_exe), "orlenda-capture-floor")
        contestants.append(Contestant("floor", lambda p: [floor, p], stop=b"x"))
        for name, display in (("native", False), ("overlay", True)):
            if display and not ("overlay" in only and os.environ.get("DISPLAY")):
                continue
            contestants.append(Contestant(name, lambda p: [args.native_exe, "--output", p],
                                          display=display))
            if args.baseline_native_exe:
                contestants.append(Contestant(
                    name + BASELINE, lambda p: [args.baseline_native_exe, "--output", p],
                    display=display))
    if args.windows_exe and "wine" in only:
        floor_exe = os.path.join(os.path.dirname(args.windows_exe), "orlenda-capture-floor.exe")
        contestants.append(Contestant("wine floor",
                                      lambda p: [wine, floor_exe, bench.wine_path(p)],
                                      eol=b"\r\n", stop=b"x"))
        contestants.append(Contestant("wine", lambda p: [wine, args.windows_exe, "--output",
                                                         bench.wine_path(p)], eol=b"\r\n"))
        if args.baseline_windows_exe:
            contestants.append(Contestant("wine" + BASELINE,
                                          lambda p: [wine, args.baseline_windows_exe, "--output",
                                                     bench.wine_path(p)], eol=b"\r\n"))
    if not contestants:
        parser.error("no program to run")
    figures = {c.name: [] for c in contestants}
    tone = bench.Tone(1000)
    failed = False
    try:
        for n in range(args.rounds):
            for c in in_round(contestants, n):
                path = os.path.join(args.work, "cost-%s-%d.wav" % (
                    c.name.replace(" (", "-").replace(")", "").replace(" ", "-"), n))
                try:
                    figures[c.name].append(run(c, path, args.seconds))
                except RuntimeError as error:
                    print("cost: %s" % error, file=sys.stderr)
                    failed = True
    finally:
        tone.stop()

    med = {}
    for name, runs in figures.items():
        if runs:
            med[name] = (statistics.median(r[0] for r in runs),
                         statistics.median(r[1] for r in runs))
    width = max([12] + [len(c.name) for c in contestants])
    print("%-*s %14s %18s" % (width, "program", "CPU s per min", "peak resident MB"))
    for c in contestants:
        if c.name in med:
            print("%-*s %14.3f %18.2f" % (width, c.name, med[c.name][0], med[c.name][1]))
    print()
    if "floor" in med and "native" in med:
        cpu_ratio = med["native"][0] / med["floor"][0]
        rss_over = med["native"][1] - med["floor"][1]
        print("native, no display: CPU %.2fx the floor (target <= %.2fx): %s" %
              (cpu_ratio, NATIVE_CPU_RATIO, verdict(cpu_ratio, NATIVE_CPU_RATIO)))
        print("native, no display: memory %+.2f MB over the floor (target <= +%.1f MB): %s" %
              (rss_over, NATIVE_RSS_OVER_MB, verdict(rss_over, NATIVE_RSS_OVER_MB)))
        if "overlay" in med:
            cpu_over = med["overlay"][0] - med["native"][0]
            print("native, overlay: CPU %+.3f s per minute over the run without a display "
                  "(target <= +%.2f s): %s" % (cpu_over, OVERLAY_CPU_OVER_S,
                                               verdict(cpu_over, OVERLAY_CPU_OVER_S)))
            over = med["overlay"][1] - med["native"][1]
            print("native, overlay: memory %+.2f MB over the run without a display (target <= "
                  "+%.1f MB): %s" % (over, OVERLAY_RSS_OVER_MB, verdict(over, OVERLAY_RSS_OVER_MB)))
    if "wine floor" in med and "wine" in med:
        ratio = med["wine"][0] / med["wine floor"][0]
        print("Wine: CPU %.2fx the cross-built floor (target <= %.1fx): %s" %
              (ratio, WINE_CPU_RATIO, verdict(ratio, WINE_CPU_RATIO)))
        print("Wine: memory %+.1f MB over the cross-built floor (no target: the README says "
              "what it holds)" % (med["wine"][1] - med["wine floor"][1]))
    for c in contestants:
        after, before = med.get(c.name), med.get(c.name + BASELINE)
        if after and before:
            ratio = after[0] / before[0]
            over = after[1] - before[1]
            print("%s against the baseline: CPU %.2fx (target <= %.2fx): %s; memory %+.2f MB "
                  "(target <= +%.1f MB): %s" % (c.name, ratio, BASELINE_CPU_RATIO,
                                                verdict(ratio, BASELINE_CPU_RATIO), over,
                                                BASELINE_RSS_OVER_MB,
                                                verdict(over, BASELINE_RSS_OVER_MB)))
    if "floor" in med:
        cpu, size = detector_cost(args.work, "c++", [], "speech-detector-bench")
        print("speech detector, native: %.4f s CPU per minute of audio (target <= %.2f s; the "
              "floor's whole process: %.3f s): %s" % (cpu, DETECTOR_CPU_S, med["floor"][0],
                                                      verdict(cpu, DETECTOR_CPU_S)))
        print("speech detector: %d bytes of memory, its record alone (target <= 1 MB): %s"
              % (size, verdict(size, DETECTOR_BYTES)))
    if "wine floor" in med:
        cpu, _ = detector_cost(args.work, "x86_64-w64-mingw32-g++-posix", [wine],
                               "speech-detector-bench.exe")
        print("speech detector, under Wine: %.4f s CPU per minute of audio (the floor's: %.3f s)"
              % (cpu, med["wine floor"][0]))
    print()
    print("%d rounds of %.0f s per program, interleaved; medians; a 1 kHz tone into the sink."
          % (args.rounds, args.seconds))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
