#!/usr/bin/env python3
"""What each file format costs; run through bench/bench.sh --formats.

For each build (native, Wine) and each format (WAV, FLAC, Opus at 24 kbit/s), in interleaved
rounds so that a change in the machine's load touches them alike:
  - bytes per minute of speech (espeak-ng's voice, played into the sink over and over) and of
    a steady 1 kHz tone, from takes of --seconds each ended by --max-seconds;
  - CPU per minute of recording, from the process tree's threads, during the tone's take;
  - STOP -> STOPPED over --runs short takes of --hold seconds: p50 and p95.
Opus's CPU is reported beside WAV's, measured in the same rounds: its target is at most 1.5
times WAV's. Standard library only.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench as base  # noqa: E402

FORMATS = (("wav", [], ".wav"), ("flac", ["--format", "flac"], ".flac"),
           ("opus", ["--format", "opus", "--bitrate", "24"], ".ogg"))
OPUS_CPU_RATIO_TARGET = 1.5
STOP_P95_TARGET_MS = 25.0


def argv_of(build, exe, path, extra):
    wine = os.environ.get("WINE", "/usr/lib/wine/wine64")
    if build == "wine":
        return [wine, exe, "--output", base.wine_path(path), "--no-overlay"] + extra
    return [exe, "--output", path, "--no-overlay"] + extra


def start(argv):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env)
    line = proc.stdout.readline()
    if not line.startswith(b"READY"):
        proc.kill()
        raise RuntimeError("%s: no READY (%r)" % (argv[0], line))
    return proc


def lines_until(proc, prefix):
    while True:
        line = proc.stdout.readline()
        if not line:
            raise RuntimeError("output ended before %r" % prefix)
        if line.startswith(prefix):
            return line


def long_take(build, exe, path, extra, seconds):
    """A take of `seconds` of audio; returns (file bytes, CPU seconds of the recorder)."""
    proc = start(argv_of(build, exe, path, extra + ["--max-seconds", str(seconds)]))
    cpu = 0.0
    while proc.poll() is None:
        cpu = max(cpu, base.tree_cpu_seconds(proc.pid))  # the last reading before the exit
        time.sleep(0.05)
    proc.stdout.read()
    return os.path.getsize(path), cpu


def short_take(build, exe, path, extra, hold):
    proc = start(argv_of(build, exe, path, extra))
    time.sleep(hold)
    sent = time.monotonic()
    proc.stdin.write(b"STOP\n")
    proc.stdin.flush()
    lines_until(proc, b"STOPPED")
    elapsed = time.monotonic() - sent
    proc.stdin.close()
    proc.wait(timeout=20)
    return elapsed


def play_loop(inputs, effects):
    """Plays into the sink until killed."""
    return subprocess.Popen(["sox", "-q"] + inputs + ["-t", "pulseaudio", "mic"] + effects,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_speech(folder):
    path = os.path.join(folder, "speech.wav")
    text = ("Please take a note. The meeting moves to Thursday at ten, and the budget review "
            "follows in the afternoon. Send the minutes to everyone who could not attend.")
    subprocess.run(["espeak-ng", "-v", "en", "-s", "160", "-w", path, text], check=True)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native-exe", default="")
    parser.add_argument("--windows-exe", default="")
    parser.add_argument("--only", default="native,wine")
    parser.add_argument("--seconds", type=float, default=30.0, help="seconds of each long take")
    parser.add_argument("--rounds", type=int, default=2, help="long takes per build and format")
    parser.add_argument("--runs", type=int, default=10, help="short takes for STOP -> STOPPED")
    parser.add_argument("--hold", type=float, default=1.0)
    args = parser.parse_args()
    builds = [b for b in args.only.split(",") if b in ("native", "wine")]
    exes = {"native": args.native_exe, "wine": args.windows_exe}
    work = tempfile.mkdtemp(prefix="orlenda-formats-bench-")
    speech = make_speech(work)
    results = {}
    for kind, inputs, effects in (("speech", [speech], ["repeat", "1000"]),
                                  ("tone", ["-n"], ["synth", "3600", "sine", "1000", "vol",
                                                    "0.5"])):
        player = play_loop(inputs, effects)
        time.sleep(1.0)
        try:
            for _ in range(args.rounds):
                for build in builds:
                    for name, extra, ext in FORMATS:
                        path = os.path.join(work, "%s-%s-%s%s" % (build, kind, name, ext))
                        size, cpu = long_take(build, exes[build], path, extra, args.seconds)
                        r = results.setdefault((build, name), {})
                        r.setdefault(kind + "_bytes", []).append(size * 60.0 / args.seconds)
                        r.setdefault("cpu", []).append(cpu * 60.0 / args.seconds)
            if kind == "tone":
                for _ in range(args.runs):
                    for build in builds:
                        for name, extra, ext in FORMATS:
                            path = os.path.join(work, "stop-%s-%s%s" % (build, name, ext))
                            results[(build, name)].setdefault("stop", []).append(
                                short_take(build, exes[build], path, extra, args.hold))
        finally:
            player.kill()
            player.wait()
    print("%-7s %-5s %16s %16s %14s %22s" % ("build", "fmt", "speech B/min", "tone B/min",
                                             "CPU s/min", "STOP->STOPPED p50/p95"))
    for build in builds:
        wav_cpu = min(results[(build, "wav")]["cpu"])
        for name, _, _ in FORMATS:
            r = results[(build, name)]
            stops = r.get("stop", [])
            p50 = base.percentile(stops, 50) * 1000 if stops else float("nan")
            p95 = base.percentile(stops, 95) * 1000 if stops else float("nan")
            note = ""
            if name == "opus":
                ratio = min(r["cpu"]) / wav_cpu if wav_cpu else float("nan")
                note = "  opus/wav CPU %.2f (target <= %.1f) %s" % (
                    ratio, OPUS_CPU_RATIO_TARGET, "PASS" if ratio <= OPUS_CPU_RATIO_TARGET
                    else "MISS")
            if build == "native" and stops:
                note += "  stop p95 %s" % ("PASS" if p95 <= STOP_P95_TARGET_MS else "MISS")
            print("%-7s %-5s %16.0f %16.0f %14.3f %12.1f / %6.1f%s" % (
                build, name, statistics.median(r["speech_bytes"]), statistics.median(r["tone_bytes"]), min(r["cpu"]), p50,
                p95, note))
    return 0


if __name__ == "__main__":
    sys.exit(main())
