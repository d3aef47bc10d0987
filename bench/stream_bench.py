#!/usr/bin/env python3
"""The stream's costs; run through bench/bench.sh --stream. Per build (native; the Windows
build under Wine):
  - CPU: a take with --stream and one without, recording the same tone side by side for
    --seconds; CPU per minute of each over their steady part and the ratio against 1.2x
    (PASS/MISS; natively the target, under Wine for information);
  - latency: a take with --stream of a tone for --latency-seconds; each sample's delay from
    its capture to its AUDIO line read here, on the audio's own clock (a player's own delay,
    hundreds of milliseconds through the null sink here, would swamp a click's): p50, p95,
    max against 80 ms, each with the most that the quickest line's own delay can be added.
CPU under Wine is that of the program's own processes; wineserver, which every program of
the prefix shares, is left out on both sides. Standard library only.
"""

import argparse
import json
import os
import sys
import time

import bench
from session_bench import Build, Lines, cpu_seconds

CPU_TARGET = 1.2
LATENCY_P95_TARGET_MS = 80.0
RATE = 16000


def take(build, name, options):
    path = os.path.join(build.work, "%s-%s.wav" % (build.name, name))
    return Lines(build.wrap([build.exe, "--output", build.path(path), "--no-overlay"] + options),
                 build.eol)


def steady_cpu(build, seconds):
    """(CPU s/min without --stream, with it), recorded side by side."""
    plain = take(build, "plain", ["--protocol", "2"])
    streamed = take(build, "stream", ["--stream"])
    try:
        plain.wait_for("READY")
        streamed.wait_for("READY")
        time.sleep(2.0)  # past the opening's own work
        start = (time.monotonic(), cpu_seconds(plain.proc.pid, build.wine),
                 cpu_seconds(streamed.proc.pid, build.wine))
        time.sleep(seconds)
        minutes = (time.monotonic() - start[0]) / 60.0
        used = (cpu_seconds(plain.proc.pid, build.wine) - start[1],
                cpu_seconds(streamed.proc.pid, build.wine) - start[2])
    finally:
        plain.end("STOP")
        streamed.end("STOP")
    return used[0] / minutes, used[1] / minutes


def line_latencies(build, seconds):
    """Each sample's delay, in ms, from its capture to its AUDIO line read here, on the audio's
    own clock: a line's last sample was captured at t0 + (frame + frames) / rate, and t0 is
    taken from the line read soonest after its last sample. Returns (the samples' delays
    after that line's own, that line's bound), the bound being the most that line's own delay
    can be: a device block and the file writer's period."""
    rec = take(build, "latency", ["--stream"])
    read = []
    try:
        rec.wait_for("READY")
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                got, line = rec.lines.get(timeout=0.5)
            except Exception:  # queue.Empty
                continue
            if line is None:
                raise RuntimeError("the recorder ended early")
            if line.startswith("AUDIO "):
                audio = json.loads(line[len("AUDIO "):])
                read.append((got, audio["frame"], audio["frames"]))
    finally:
        rec.end("STOP")
    read = read[20:]  # past the start, whose first lines hold what came before READY
    if not read:
        raise RuntimeError("no AUDIO line")
    t0 = min(got - (frame + frames) / RATE for got, frame, frames in read)
    delays = []
    for got, frame, frames in read:
        last = got - t0 - (frame + frames) / RATE
        # Every 20th sample stands for its neighbours: the oldest waited the longest.
        delays.extend((last + (frames - k) / RATE) * 1000.0 for k in range(0, frames, 20))
    block_ms = (160 if build.wine else 400) * 1000.0 / RATE
    return delays, block_ms + 10.0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native-exe", default="")
    parser.add_argument("--windows-exe", default="")
    parser.add_argument("--work", required=True)
    parser.add_argument("--only", default="native,wine")
    parser.add_argument("--seconds", type=float, default=30.0, help="the CPU runs' steady part")
    parser.add_argument("--latency-seconds", type=float, default=30.0)
    args = parser.parse_args()
    loader = os.environ.get("WINE", "/usr/lib/wine/wine64")
    builds = [Build(name, exe, "", args.work, loader)
              for name, exe in (("native", args.native_exe), ("wine", args.windows_exe))
              if name in args.only.split(",") and exe]
    if not builds:
        parser.error("no build to run")
    os.makedirs(args.work, exist_ok=True)
    failed = False
    for build in builds:
        label = "native" if build.name == "native" else "Wine"
        print("%s (%s)" % (label, build.exe), flush=True)
        tone = bench.Tone(1000.0)
        try:
            plain_cpu, stream_cpu = steady_cpu(build, args.seconds)
        except (RuntimeError, OSError) as error:
            tone.stop()
            print("  FAILED: %s" % error)
            failed = True
            continue
        ratio = stream_cpu / plain_cpu if plain_cpu > 0 else float("inf")
        print("  CPU per minute: %.3f s without --stream, %.3f s with it: %.2fx (target <= "
              "%.1fx): %s" % (plain_cpu, stream_cpu, ratio, CPU_TARGET,
                              "PASS" if ratio <= CPU_TARGET else "MISS"), flush=True)
        try:
            delays, bound = line_latencies(build, args.latency_seconds)
        except (RuntimeError, OSError) as error:
            print("  FAILED: %s" % error)
            failed = True
            continue
        finally:
            tone.stop()
        p95 = bench.percentile(delays, 95) + bound
        print("  sample captured -> its AUDIO line read, over %d s: p50 %.1f ms, p95 %.1f ms, "
              "max %.1f ms, each with up to %.0f ms added for the quickest line's own delay "
              "(target p95 <= %.0f ms): %s" % (
                  args.latency_seconds, bench.percentile(delays, 50) + bound, p95,
                  max(delays) + bound, bound, LATENCY_P95_TARGET_MS,
                  "PASS" if p95 <= LATENCY_P95_TARGET_MS else "MISS"), flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
