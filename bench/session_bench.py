#!/usr/bin/env python3
"""The session's costs; run through bench/bench.sh --session. Per build (native; the Windows
build under Wine):
  - armed CPU: a session armed with no take, and the capture floor (the audio library alone
    at the same configuration, writing the library's WAV encoder), run side by side for
    --armed-seconds; CPU per minute of each and their ratio against 1.1x (PASS/MISS);
  - START -> READY over the takes of the soak: p50 and p95 (native target: p95 <= 10 ms).
    Each START comes --gap seconds after ARMED, as a user's next take comes: a START right
    after a take finds the pre-roll empty (the ring never holds what the last file holds),
    and its READY then waits for the device's next block;
  - the soak: --takes takes in one session (START, READY, a short hold, STOP, STOPPED,
    ARMED); resident memory and open files (/proc/PID/fd: under Wine, of the Wine process
    that runs the program) at the 10th take and at the last, flat or not.
CPU under Wine is that of the program's own processes; wineserver, which every program of
the prefix shares, is left out on both sides. Standard library only.
"""

import argparse
import os
import queue
import subprocess
import sys
import threading
import time

import bench
import soak

ARMED_TARGET = 1.1
READY_P95_TARGET_MS = 10.0
FLAT_FILES = 0  # open files: any growth is a leak


class Lines:
    """A child whose standard output lines are read as they come, each with its time."""

    def __init__(self, argv, eol):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        self.eol = eol
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env)
        self.lines = queue.Queue()
        self.stderr = bytearray()
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._drain, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put((time.monotonic(), raw.decode(errors="replace").strip()))
        self.lines.put((time.monotonic(), None))

    def _drain(self):
        for raw in self.proc.stderr:
            self.stderr += raw

    def send(self, text):
        self.proc.stdin.write(text.encode() + self.eol)
        self.proc.stdin.flush()
        return time.monotonic()

    def wait_for(self, word, timeout=15.0):
        """The time of the first line that starts with word; skips others (LEVEL, DEVICE)."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                at, line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise RuntimeError("no %s within %.0f s" % (word, timeout))
            if line is None:
                raise RuntimeError("output ended before %s: %s" %
                                   (word, bytes(self.stderr).decode(errors="replace").strip()))
            if line.split(" ")[0] == word:
                return at, line
            if line.startswith(("ERROR", "WARNING")):
                raise RuntimeError("%s before %s" % (line, word))

    def end(self, text=None):
        try:
            if text:
                self.send(text)
            self.proc.stdin.close()
        except (BrokenPipeError, OSError):
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def open_files(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return None


def cpu_seconds(pid, wine):
    if wine:
        shared = set(bench.wine_support_pids())
        return sum(bench.thread_cpu_seconds(p) for p in bench.tree_pids(pid) if p not in shared)
    return bench.thread_cpu_seconds(pid)


def armed_cpu(build, seconds):
    """(session CPU s/min, floor CPU s/min), measured side by side."""
    floor_path = os.path.join(build.work, "%s-floor.wav" % build.name)
    session = Lines(build.wrap([build.exe, "--session"]), build.eol)
    floor = Lines(build.wrap([build.floor, build.path(floor_path)]), build.eol)
    try:
        session.wait_for("ARMED")
        floor.wait_for("READY")
        time.sleep(1.0)  # past the opening's own work
        start = (time.monotonic(), cpu_seconds(session.proc.pid, build.wine),
                 cpu_seconds(floor.proc.pid, build.wine))
        time.sleep(seconds)
        now = time.monotonic()
        minutes = (now - start[0]) / 60.0
        used = (cpu_seconds(session.proc.pid, build.wine) - start[1],
                cpu_seconds(floor.proc.pid, build.wine) - start[2])
    finally:
        session.end("QUIT")
        floor.end("STOP")
    return used[0] / minutes, used[1] / minutes


def takes(build, count, hold, gap):
    """START -> READY of each take in ms, and (take, resident kB, open files) samples."""
    session = Lines(build.wrap([build.exe, "--session"]), build.eol)
    latencies, samples = [], []
    try:
        session.wait_for("ARMED")
        for n in range(1, count + 1):
            time.sleep(gap)
            # A file of its own per take, as an app names them: no truncation of the last.
            path = os.path.join(build.work, "%s-take-%d.wav" % (build.name, n))
            sent = session.send("START " + build.path(path))
            ready, _ = session.wait_for("READY")
            latencies.append((ready - sent) * 1000.0)
            time.sleep(hold)
            session.send("STOP")
            session.wait_for("STOPPED")
            session.wait_for("ARMED")
            if n == 10 or n == count:
                resident = soak.resident_kb(session.proc.pid)
                samples.append((n, resident[0] if resident else None,
                                open_files(session.proc.pid)))
    finally:
        session.end("QUIT")
    return latencies, samples


class Build:
    def __init__(self, name, exe, floor, work, wine_loader):
        self.name = name
        self.exe = exe
        self.floor = floor
        self.work = work
        self.wine = name == "wine"
        self.eol = b"\r\n" if self.wine else b"\n"
        self.loader = wine_loader

    def wrap(self, argv):
        return [self.loader] + argv if self.wine else argv

    def path(self, linux_path):
        return bench.wine_path(linux_path) if self.wine else linux_path


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native-exe", default="")
    parser.add_argument("--windows-exe", default="")
    parser.add_argument("--only", default="native,wine")
    parser.add_argument("--armed-seconds", type=float, default=30.0)
    parser.add_argument("--takes", type=int, default=200)
    parser.add_argument("--hold", type=float, default=0.2, help="seconds each take records")
    parser.add_argument("--gap", type=float, default=0.6,
                        help="seconds from ARMED to the next START")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    if args.takes < 10 or args.armed_seconds <= 0 or args.hold <= 0:
        parser.error("--takes must be 10 or more; --armed-seconds and --hold positive")
    loader = os.environ.get("WINE", "/usr/lib/wine/wine64")
    builds = []
    for name, exe, floor_name in (("native", args.native_exe, "orlenda-capture-floor"),
                                  ("wine", args.windows_exe, "orlenda-capture-floor.exe")):
        if name not in args.only.split(",") or not exe:
            continue
        floor = os.path.join(os.path.dirname(exe), floor_name)
        if not os.path.isfile(floor):
            parser.error("%s is missing: build the target orlenda-capture-floor" % floor)
        builds.append(Build(name, exe, floor, args.work, loader))
    if not builds:
        parser.error("no build to run")
    os.makedirs(args.work, exist_ok=True)

    failed = False
    tone = bench.Tone(1000.0)
    try:
        time.sleep(0.5)
        for build in builds:
            label = "native" if build.name == "native" else "Wine"
            print("%s: armed CPU (%.0f s), then %d takes" % (label, args.armed_seconds,
                                                            args.takes), file=sys.stderr,
                  flush=True)
            print("%s (%s)" % (label, build.exe))
            try:
                session_cpu, floor_cpu = armed_cpu(build, args.armed_seconds)
                ratio = session_cpu / floor_cpu if floor_cpu > 0 else float("inf")
                print("  armed CPU: %.3f s per minute; capture floor %.3f s per minute: %.2fx "
                      "(target <= %.1fx): %s" % (session_cpu, floor_cpu, ratio, ARMED_TARGET,
                                                 "PASS" if ratio <= ARMED_TARGET else "MISS"))
                latencies, samples = takes(build, args.takes, args.hold, args.gap)
            except (RuntimeError, OSError) as error:
                print("  FAILED: %s" % error)
                failed = True
                continue
            p50 = bench.percentile(latencies, 50)
            p95 = bench.percentile(latencies, 95)
            verdict = ""
            if build.name == "native":
                verdict = " (target p95 <= %.0f ms): %s" % (
                    READY_P95_TARGET_MS, "PASS" if p95 <= READY_P95_TARGET_MS else "MISS")
            print("  START -> READY over %d takes, each %.1f s after ARMED: p50 %.1f ms, p95 "
                  "%.1f ms, max %.1f ms%s" % (len(latencies), args.gap, p50, p95,
                                             max(latencies), verdict))
            (first_take, first_kb, first_fds), (last_take, last_kb, last_fds) = samples
            if first_kb is None or last_kb is None or first_fds is None or last_fds is None:
                print("  soak: the process could not be read")
                failed = True
                continue
            grew = last_kb - first_kb
            print("  soak: resident %.1f MB at take %d, %.1f MB at take %d (%+d kB): %s" %
                  (first_kb / 1024, first_take, last_kb / 1024, last_take, grew,
                   "FLAT" if grew <= soak.FLAT_GROWTH_KB else "GROWING"))
            print("  soak: open files %d at take %d, %d at take %d: %s" %
                  (first_fds, first_take, last_fds, last_take,
                   "FLAT" if last_fds - first_fds <= FLAT_FILES else "GROWING"))
    finally:
        tone.stop()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
