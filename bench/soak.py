#!/usr/bin/env python3
"""Soak: each recorder build records a steady tone for a long time; run through
bench/bench.sh --soak MINUTES.

The builds record side by side, at the same time, from the same PulseAudio source, so a
soak takes its length once whatever the number of builds. Every SAMPLE_SECONDS the
recorder's resident memory (VmRSS; under Wine, of the Wine process that runs the program),
the file's length and the header's data size are read. At the end, per build:
  - resident memory over time: first, last, highest; flat or growing after the start-up;
  - continuity: the tone's gaps and phase jumps in the file (bench.py's check);
  - the final sizes against the file: data == length - 44, RIFF == data + 36;
  - audio kept against READY to STOP, and how far the live header lagged behind the file.
Exit status 1 when a run failed or its final sizes are wrong; the rest only reports.
Standard library only.
"""

import argparse
import os
import struct
import subprocess
import sys
import threading
import time

import bench

SAMPLE_SECONDS = 10.0
# Resident memory is flat when from the first quarter of the run to its end it grew by no
# more than this: a few pages come and go with the allocator and the sound server's buffers.
FLAT_GROWTH_KB = 256
WAV_HEADER = 44


def resident_kb(pid):
    """(VmRSS, RssShmem) of the process now in kB, or None once it has gone. RssShmem is the
    part in shared memory: natively, the sound server's pool (libpulse's memfd), whose pages
    count once touched, however few blocks are in use at a time."""
    found = {}
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                key = line.split(":")[0]
                if key in ("VmRSS", "RssShmem"):
                    found[key] = int(line.split()[1])
    except (OSError, ValueError):
        pass
    if "VmRSS" not in found:
        return None
    return found["VmRSS"], found.get("RssShmem", 0)


def header_sizes(path):
    """(file length, RIFF size, data size) as on disk now, or None before the header."""
    try:
        with open(path, "rb") as f:
            head = f.read(WAV_HEADER)
            length = os.fstat(f.fileno()).st_size
    except OSError:
        return None
    if len(head) < WAV_HEADER:
        return None
    return length, struct.unpack_from("<I", head, 4)[0], struct.unpack_from("<I", head, 40)[0]


class Soak:
    """One recorder for the whole soak: started, sampled, stopped, then its file checked."""

    def __init__(self, program, path):
        self.program = program
        self.path = path
        self.samples = []  # (seconds since READY, VmRSS kB, file length, data size, RssShmem kB)
        self.stdout = b""  # the end of standard output
        self.stderr = bytearray()
        self.ready_at = self.stop_at = self.stopped_at = None
        self.error = None
        try:
            os.remove(path)
        except FileNotFoundError:
            pass
        env = dict(os.environ)
        env.pop("DISPLAY", None)  # no overlay, as in the tests
        self.proc = subprocess.Popen(program.argv(path), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self._readers = [threading.Thread(target=self._drain, args=(self.proc.stdout, True)),
                         threading.Thread(target=self._drain, args=(self.proc.stderr, False))]
        for reader in self._readers:
            reader.daemon = True
            reader.start()

    def _drain(self, pipe, is_stdout):
        # A parent that keeps reading, as the dictation application does: level lines never
        # back up in the pipe. Of standard output only the end is kept, to find the
        # messages in.
        while True:
            chunk = os.read(pipe.fileno(), 65536)
            if not chunk:
                return
            if not is_stdout:
                self.stderr += chunk
                continue
            self.stdout = self.stdout[-64:] + chunk
            now = time.monotonic()
            if self.ready_at is None and b"READY" in self.stdout:
                self.ready_at = now
            if self.stopped_at is None and b"STOPPED" in self.stdout:
                self.stopped_at = now

    def alive(self):
        return self.proc.poll() is None

    def sample(self):
        resident = resident_kb(self.proc.pid)
        sizes = header_sizes(self.path)
        if resident is None or sizes is None:
            return
        self.samples.append((time.monotonic() - self.ready_at, resident[0], sizes[0], sizes[2],
                             resident[1]))

    def stop(self):
        self.stop_at = time.monotonic()
        try:
            self.proc.stdin.write(b"STOP" + self.program.eol)
            self.proc.stdin.close()
        except BrokenPipeError:
            self.error = "standard input closed before the stop"

    def finish(self, timeout=60.0):
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            code = None
        for reader in self._readers:
            reader.join(5.0)
        if code is None:
            self.error = self.error or "no exit within %.0f s of STOP" % timeout
        elif code != 0:
            self.error = self.error or "exit code %d" % code
        elif self.stopped_at is None:
            self.error = "exit without STOPPED"
        return code

    def kill(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()


def rss_report(samples, minutes):
    """Lines on resident memory over time, and whether it stayed flat after the start-up."""
    if not samples:
        return ["no sample"], False
    rss = [s[1] for s in samples]
    lines = ["first %.1f MB (at %s), last %.1f MB, highest %.1f MB, %d samples" %
             (rss[0] / 1024, clock(samples[0][0]), rss[-1] / 1024, max(rss) / 1024, len(rss))]
    # After the first quarter: the start-up's allocations are done by then.
    settled = [s for s in samples if s[0] >= minutes * 60 / 4] or samples[-1:]
    span = settled[-1][0] - settled[0][0]

    def growth_line(what, kb):
        growth = kb(settled[-1]) - kb(settled[0])
        slope = growth / (span / 60) if span > 0 else 0.0
        flat = growth <= FLAT_GROWTH_KB
        return ("%s from %s on: %+d kB (%+.0f kB per minute): %s" %
                (what, clock(settled[0][0]), growth, slope,
                 "FLAT" if flat else "GROWING (over %d kB)" % FLAT_GROWTH_KB)), flat

    line, flat = growth_line("all", lambda s: s[1])
    lines.append(line)
    if any(s[4] for s in samples):
        line, _ = growth_line("without shared memory (RssShmem %d -> %d kB)" %
                              (settled[0][4], settled[-1][4]), lambda s: s[1] - s[4])
        lines.append(line)
    by_minute, next_mark = [], 0.0
    for n, (t, kb, _, _, _) in enumerate(samples):
        if t >= next_mark or n == len(samples) - 1:  # about one a minute, and the last
            by_minute.append("%s %.1f" % (clock(t), kb / 1024))
            next_mark = (int(t // 60) + 1) * 60.0
    lines.append("over time (MB): " + ", ".join(by_minute))
    return lines, flat


def clock(seconds):
    return "%d:%02d" % (seconds // 60, seconds % 60)


def check_file(soak, tone_hz):
    """Lines on the finished file; whether its final sizes are right."""
    sizes = header_sizes(soak.path)
    if sizes is None:
        return ["no file, or shorter than its header"], False
    length, riff, data = sizes
    sizes_ok = data == length - WAV_HEADER and riff == data + 36
    lines = ["final sizes: file %d bytes, data %d (file - 44 = %d), RIFF %d (data + 36 = %d): %s"
             % (length, data, length - WAV_HEADER, riff, data + 36,
                "OK" if sizes_ok else "WRONG")]
    try:
        channels, rate, bits, _, samples = bench.read_wav(soak.path)
    except (OSError, ValueError) as error:
        return lines + ["unreadable: %s" % error], False
    if (channels, rate, bits) != (1, bench.RATE, 16):
        return lines + ["format %d ch %d Hz %d bit" % (channels, rate, bits)], False
    checked, faults = bench.continuity(samples, tone_hz)
    if faults:
        shown = "; ".join(faults[:8]) + ("; ..." if len(faults) > 8 else "")
        lines.append("continuity: %d faults in %.1f s of tone: %s" % (len(faults), checked, shown))
    else:
        lines.append("continuity: %.1f s of tone, no gap and no phase jump: CONTINUOUS" % checked)
    audio = len(samples) / bench.RATE
    lines.append("audio kept: %.2f s in the file for %.2f s from READY to STOP" %
                 (audio, soak.stop_at - soak.ready_at))
    lags = [(length - WAV_HEADER) - data for _, _, length, data, _ in soak.samples]
    if lags:
        lines.append("live header: at most %d bytes of samples behind the file while recording"
                     % max(lags))
    return lines, sizes_ok


def write_samples(soak, folder):
    path = os.path.join(folder, "soak-%s.csv" % soak.program.name)
    with open(path, "w") as f:
        f.write("seconds_since_ready,vmrss_kb,file_bytes,header_data_bytes,rssshmem_kb\n")
        for t, kb, length, data, shmem in soak.samples:
            f.write("%.1f,%d,%d,%d,%d\n" % (t, kb, length, data, shmem))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native-exe", default="")
    parser.add_argument("--windows-exe", default="")
    parser.add_argument("--minutes", type=float, required=True)
    parser.add_argument("--only", default="native,wine", help="comma-separated: native,wine")
    parser.add_argument("--tone-hz", type=float, default=1000.0)
    parser.add_argument("--work", required=True, help="folder for the WAV files")
    parser.add_argument("--keep", action="store_true", help="also write each build's samples")
    parser.add_argument("--stream", action="store_true",
                        help="record with --stream: the AUDIO lines' queue must stay flat too")
    args = parser.parse_args()
    args.only = [n for n in args.only.split(",") if n in ("native", "wine")]
    if not args.only:
        parser.error("--only must name native, wine or both")
    if args.minutes <= 0:
        parser.error("--minutes must be positive")
    if not 20 <= args.tone_hz <= bench.RATE / 4:
        parser.error("--tone-hz must be between 20 and %d" % (bench.RATE // 4))
    # bench.make_programs checks nothing itself: the builds wanted must be there.
    for name, option, exe in (("native", "--native-exe", args.native_exe),
                              ("wine", "--windows-exe", args.windows_exe)):
        if name in args.only and not exe:
            parser.error("%s is needed to run %s" % (option, name))
    os.makedirs(args.work, exist_ok=True)

    programs = bench.make_programs(args)
    if args.stream:
        for program in programs:
            program.argv = (lambda argv: lambda path: argv(path) + ["--stream"])(program.argv)
    duration = args.minutes * 60
    tone = bench.Tone(args.tone_hz)
    soaks = []
    try:
        time.sleep(0.5)  # the tone is flowing before the first launch
        soaks = [Soak(p, os.path.join(args.work, "%s-soak.wav" % p.name)) for p in programs]
        deadline = time.monotonic() + 30.0
        while any(s.ready_at is None and s.alive() for s in soaks) and time.monotonic() < deadline:
            time.sleep(0.05)
        running = []
        for s in soaks:
            if s.ready_at is None:
                s.error = "no READY: %s" % bytes(s.stderr).decode(errors="replace").strip()
                s.kill()
            else:
                running.append(s)
        print("soak: %s for %s with a %g Hz tone (%s)" %
              (", ".join(s.program.label for s in running), clock(duration), args.tone_hz,
               tone.source), file=sys.stderr, flush=True)
        next_sample = time.monotonic() + SAMPLE_SECONDS
        samples_taken = 0
        while running:
            time.sleep(0.25)
            now = time.monotonic()
            for s in list(running):
                if not s.alive():
                    s.error = "ended by itself after %s" % clock(now - s.ready_at)
                    running.remove(s)
                elif now >= s.ready_at + duration:
                    s.sample()  # the last figures, at the very end
                    s.stop()
                    running.remove(s)
            if now < next_sample:
                continue
            next_sample += SAMPLE_SECONDS
            samples_taken += 1
            for s in running:
                s.sample()
                if s.samples and samples_taken % 6 == 0:  # about once a minute
                    t, kb, length, _, _ = s.samples[-1]
                    print("soak: %s at %s: %.1f MB resident, %.1f MB recorded" %
                          (s.program.label, clock(t), kb / 1024, length / 1e6),
                          file=sys.stderr, flush=True)
        for s in soaks:
            if s.stop_at is not None:
                s.finish()
    finally:
        for s in soaks:
            s.kill()
        tone.stop()

    failed = False
    for s in soaks:
        print()
        exe = args.native_exe if s.program.name == "native" else args.windows_exe
        print("%s (%s)" % (s.program.label, exe))
        if args.keep:
            write_samples(s, args.work)
        if s.error:
            print("  FAILED: %s" % s.error)
            failed = True
        if s.ready_at is None or s.stop_at is None:
            continue
        rss_lines, _ = rss_report(s.samples, args.minutes)
        for n, line in enumerate(rss_lines):
            print("  %s %s" % ("resident memory:" if n == 0 else "                ", line))
        file_lines, sizes_ok = check_file(s, args.tone_hz)
        for line in file_lines:
            print("  " + line)
        failed = failed or not sizes_ok
        unexpected = [l for l in bytes(s.stderr).decode(errors="replace").splitlines()
                      if l.strip() and not l.startswith("WARNING recording overlay")]
        if unexpected:
            print("  unexpected standard error: %s" % "; ".join(unexpected[:3]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
