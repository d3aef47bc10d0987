#!/usr/bin/env python3
"""The stream's costs; run through bench/bench.sh --stream. Per build (native; the Windows
build under Wine):
  - CPU: a take with --stream and one without, recording the same tone side by side for
    --seconds; CPU per minute of each over their steady part and the ratio against 1.2x
    (PASS/MISS; natively the target, under Wine for information);
  - latency: a take with --stream while --clicks clicks are played into the source; for each,
    the time from its first sample written to the player to the AUDIO line holding it read
    here: p50, p95, max against 80 ms. The player (pacat at a 5 ms latency) adds its own
    delay to every figure, so the recorder's share is less than what is shown.
CPU under Wine is that of the program's own processes; wineserver, which every program of
the prefix shares, is left out on both sides. Standard library only.
"""

import argparse
import array
import base64
import json
import os
import random
import subprocess
import sys
import threading
import time

import bench
from session_bench import Build, Lines, cpu_seconds

CPU_TARGET = 1.2
LATENCY_P95_TARGET_MS = 80.0
RATE = 16000
CLICK_LEVEL = 12000  # a click's samples are far above the room, which the sink keeps at 0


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


class ClickPlayer:
    """pacat playing into the sink, fed here in real time: silence, and a click when asked.
    Each 5 ms chunk is written when its time comes, so nothing waits in the pipe."""

    CHUNK = RATE // 200

    def __init__(self):
        self.proc = subprocess.Popen(["pacat", "--playback", "-d", "mic", "--raw",
                                      "--format=s16le", "--rate=%d" % RATE, "--channels=1",
                                      "--latency-msec=5"], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.silence = bytes(2 * self.CHUNK)
        click = array.array("h", [CLICK_LEVEL if i % 8 < 4 else -CLICK_LEVEL
                                  for i in range(self.CHUNK)])
        self.click = click.tobytes()
        self.pending = False
        self.sent_at = []
        self.running = True
        self.thread = threading.Thread(target=self._play, daemon=True)
        self.thread.start()

    def _play(self):
        next_at = time.monotonic()
        while self.running:
            now = time.monotonic()
            if now < next_at:
                time.sleep(next_at - now)
            data = self.silence
            if self.pending:
                self.pending = False
                data = self.click
                self.sent_at.append(time.monotonic())
            try:
                self.proc.stdin.write(data)
                self.proc.stdin.flush()
            except (BrokenPipeError, OSError):
                return
            next_at += self.CHUNK / RATE
            if time.monotonic() - next_at > 0.1:  # fell behind: start the schedule again
                next_at = time.monotonic()

    def click_now(self):
        self.pending = True

    def stop(self):
        self.running = False
        self.thread.join(2.0)
        self.proc.stdin.close()
        self.proc.wait(5.0)


def loud(line):
    audio = json.loads(line[len("AUDIO "):])
    samples = array.array("h")
    samples.frombytes(base64.b64decode(audio["data"]))
    return any(abs(s) >= CLICK_LEVEL // 2 for s in samples)


def click_latencies(build, clicks):
    """Milliseconds from each click's write to the AUDIO line that holds it."""
    player = ClickPlayer()
    rec = take(build, "clicks", ["--stream"])
    found = []
    try:
        rec.wait_for("READY")
        time.sleep(1.0)
        for _ in range(clicks):
            player.click_now()
            at = None
            deadline = time.monotonic() + 2.0
            while time.monotonic() < deadline:
                try:
                    got, line = rec.lines.get(timeout=0.5)
                except Exception:  # queue.Empty
                    continue
                if line is None:
                    raise RuntimeError("the recorder ended early")
                if line.startswith("AUDIO ") and loud(line):
                    at = got
                    break
            if at is not None and player.sent_at:
                found.append((at - player.sent_at[-1]) * 1000.0)
            # Apart enough for the click to be gone, at a random phase against the ticks.
            time.sleep(0.25 + random.random() * 0.1)
    finally:
        rec.end("STOP")
        player.stop()
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native-exe", default="")
    parser.add_argument("--windows-exe", default="")
    parser.add_argument("--work", required=True)
    parser.add_argument("--only", default="native,wine")
    parser.add_argument("--seconds", type=float, default=30.0, help="the CPU runs' steady part")
    parser.add_argument("--clicks", type=int, default=60)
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
            print("  FAILED: %s" % error)
            failed = True
            continue
        finally:
            tone.stop()
        ratio = stream_cpu / plain_cpu if plain_cpu > 0 else float("inf")
        print("  CPU per minute: %.3f s without --stream, %.3f s with it: %.2fx (target <= "
              "%.1fx): %s" % (plain_cpu, stream_cpu, ratio, CPU_TARGET,
                              "PASS" if ratio <= CPU_TARGET else "MISS"), flush=True)
        try:
            latencies = click_latencies(build, args.clicks)
        except (RuntimeError, OSError) as error:
            print("  FAILED: %s" % error)
            failed = True
            continue
        if len(latencies) < args.clicks // 2:
            print("  latency: only %d of %d clicks were found" % (len(latencies), args.clicks))
            failed = True
            continue
        p95 = bench.percentile(latencies, 95)
        print("  click -> AUDIO line read, over %d clicks: p50 %.1f ms, p95 %.1f ms, max %.1f ms "
              "(target p95 <= %.0f ms): %s" % (len(latencies), bench.percentile(latencies, 50),
                                                p95, max(latencies), LATENCY_P95_TARGET_MS,
                                                "PASS" if p95 <= LATENCY_P95_TARGET_MS else "MISS"),
              flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
