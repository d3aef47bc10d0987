#!/usr/bin/env python3
"""Measures the recorder and its peers on one PulseAudio source; run through bench/bench.sh.

Every program records the default source into a 16 kHz mono 16-bit WAV file while a steady
tone plays into the sink. The native build runs twice: without a display, as in the tests,
and with its overlay on the display in DISPLAY ("overlay"). The runs of the programs are
interleaved, so a change in the load of the machine touches all of them alike. Per program:
  - short runs (--runs, each --hold seconds): launch to READY, launch to the first audio in
    the file, STOP to STOPPED (peers: SIGINT to exit), audio kept against launch to stop;
  - one long run (--duration seconds): CPU time from the child's rusage, peak resident
    memory, and the continuity of the tone in the file.
Standard library only.
"""

import argparse
import array
import json
import math
import os
import random
import selectors
import signal
import statistics
import subprocess
import sys
import threading
import time

RATE = 16000
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# Continuity: the tone is "present" from the first sample this loud; a run of samples this
# close to zero that lasts longer than MAX_SILENT_MS is a gap.
TONE_START_LEVEL = 2000
NEAR_ZERO = 256
MAX_SILENT_MS = 5.0
# A rising zero crossing further than this from where the tone's period puts it is a jump.
PHASE_TOLERANCE_SAMPLES = 1.0

TARGETS = {  # native build only
    "stop_p95_ms": 25.0,  # the file's flush to its device included
    "cpu_per_min": 0.3,
    "rss_mb": 8.0,
    "lost_ms": 150.0,
    "overlay_rss_mb": 4.0,  # the overlay's peak resident memory over the run without a display
}


class Program:
    """One contestant: how to start it, how to stop it, and what it says when ready."""

    def __init__(self, name, label, argv, kind, env=None, eol=b"\n", wine=False, overlay=False):
        self.name = name
        self.label = label
        self.argv = argv  # function of the Linux output path
        self.kind = kind  # "recorder" (READY/STOP/STOPPED) or "peer" (SIGINT)
        self.env = env or {}
        self.eol = eol
        self.wine = wine
        self.overlay = overlay  # must show its overlay: the warning line is a failure


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def make_programs(args):
    wine = os.environ.get("WINE", "/usr/lib/wine/wine64")
    programs = {
        "native": Program("native", "native", lambda p: [args.native_exe, "--output", p],
                          "recorder"),
        "overlay": Program("overlay", "native, overlay",
                           lambda p: [args.native_exe, "--output", p], "recorder",
                           env={"DISPLAY": os.environ.get("DISPLAY", "")}, overlay=True),
        "wine": Program("wine", "Wine", lambda p: [wine, args.windows_exe, "--output",
                                                   wine_path(p)],
                        "recorder", eol=b"\r\n", wine=True),
        "parecord": Program("parecord", "parecord",
                            lambda p: ["parecord", "--rate=16000", "--channels=1",
                                       "--format=s16le", "--file-format=wav", p],
                            "peer"),
        "rec": Program("rec", "sox rec", lambda p: ["rec", "-q", "-c", "1", "-r", "16000",
                                                    "-b", "16", p],
                       "peer", env={"AUDIODRIVER": "pulseaudio"}),
    }
    return [programs[n] for n in args.only]


# ---------------------------------------------------------------------------------------------
# /proc helpers: CPU of process trees (Wine) and of the processes that serve a Wine prefix.


def proc_children():
    """Map of parent pid to its child pids, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(b")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(entry))
    return children


def tree_pids(root):
    children = proc_children()
    pids, todo = [], [root]
    while todo:
        pid = todo.pop()
        pids.append(pid)
        todo.extend(children.get(pid, []))
    return pids


def thread_cpu_seconds(pid):
    """CPU time of the live threads of a process, with nanosecond resolution where the kernel
    offers it (sched), else clock ticks (stat)."""
    total = 0.0
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return 0.0
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/sched" % (pid, tid)) as f:
                for line in f:
                    if line.startswith("se.sum_exec_runtime"):
                        total += float(line.split(":")[1]) / 1000.0
                        break
            continue
        except OSError:
            pass
        total += stat_cpu_seconds(pid, tid)
    return total


def stat_cpu_seconds(pid, tid=None):
    path = "/proc/%d/stat" % pid if tid is None else "/proc/%d/task/%s/stat" % (pid, tid)
    try:
        with open(path, "rb") as f:
            stat = f.read()
    except OSError:
        return 0.0
    fields = stat[stat.rfind(b")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def tree_cpu_seconds(root):
    return sum(thread_cpu_seconds(pid) for pid in tree_pids(root))


def wine_support_pids():
    """wineserver and the prefix's service processes (services.exe, winedevice.exe, ...):
    shared by every Wine program of this prefix, not children of the recorder."""
    prefix = os.environ.get("WINEPREFIX", "").encode()
    if not prefix:
        return []
    marker = b"WINEPREFIX=" + prefix + b"\0"
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv0 = f.read().split(b"\0")[0]
            if not (argv0.endswith((b"wineserver", b"wineserver64")) or
                    argv0.lower().startswith(b"c:\\windows\\")):
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if marker in f.read() + b"\0":
                    pids.append(int(entry))
        except OSError:
            continue
    return pids


def peak_resident_kb(pid):
    """The high-water mark of the process's resident memory since its exec (VmHWM), or 0.

    Not ru_maxrss: Linux carries the resident size of the address space that exec replaced
    into it, so a child forked from this Python process reports at least Python's own size."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def cpu_by_pid(pids):
    return {pid: stat_cpu_seconds(pid) for pid in pids}


# ---------------------------------------------------------------------------------------------
# WAV reading and the continuity check.


def read_wav(path):
    """(channels, rate, bits, data offset, samples) of a PCM WAV file. A data size that was
    never finalised (0 or past the end) is taken as the rest of the file."""
    with open(path, "rb") as f:
        raw = f.read()
    if len(raw) < 12 or raw[0:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError("not a WAV file (%d bytes)" % len(raw))
    pos, fmt = 12, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], int.from_bytes(raw[pos + 4:pos + 8], "little")
        body = pos + 8
        if cid == b"fmt ":
            fmt = (int.from_bytes(raw[body + 2:body + 4], "little"),
                   int.from_bytes(raw[body + 4:body + 8], "little"),
                   int.from_bytes(raw[body + 14:body + 16], "little"))
        elif cid == b"data":
            if fmt is None:
                raise ValueError("data chunk before fmt chunk")
            if size == 0 or size == 0xFFFFFFFF or body + size > len(raw):
                size = len(raw) - body
            data = raw[body:body + size - size % 2]
            samples = array.array("h")
            samples.frombytes(data)
            if sys.byteorder != "little":
                samples.byteswap()
            return fmt[0], fmt[1], fmt[2], body, samples
        pos = body + size + (size & 1)
    raise ValueError("no data chunk")


def continuity(samples, tone_hz):
    """Faults in the tone after its first loud sample: runs of near-zero samples longer than
    MAX_SILENT_MS and rising zero crossings off the tone's period. Returns (checked seconds,
    list of fault descriptions)."""
    first = next((i for i, s in enumerate(samples) if abs(s) >= TONE_START_LEVEL), None)
    if first is None:
        return 0.0, ["no tone in the file"]
    faults = []
    longest_quiet = int(RATE * MAX_SILENT_MS / 1000)
    quiet_start = None
    period = RATE / tone_hz
    last_crossing = None
    prev = samples[first]
    for i in range(first + 1, len(samples)):
        s = samples[i]
        if abs(s) < NEAR_ZERO:
            if quiet_start is None:
                quiet_start = i
        elif quiet_start is not None:
            if i - quiet_start > longest_quiet:
                faults.append("%.1f ms of silence at %.3f s" %
                              ((i - quiet_start) * 1000 / RATE, quiet_start / RATE))
                last_crossing = None  # the silence is the fault; follow the phase anew after it
            quiet_start = None
        if prev < 0 <= s:
            crossing = i - 1 + (-prev) / (s - prev)
            if last_crossing is not None:
                interval = crossing - last_crossing
                if abs(interval - period) > PHASE_TOLERANCE_SAMPLES:
                    faults.append("phase jump at %.3f s (zero crossings %.1f samples apart, "
                                  "not %.1f)" % (crossing / RATE, interval, period))
            last_crossing = crossing
        prev = s
    if quiet_start is not None and len(samples) - quiet_start > longest_quiet:
        faults.append("%.1f ms of silence at the end" %
                      ((len(samples) - quiet_start) * 1000 / RATE))
    return (len(samples) - first) / RATE, faults


# ---------------------------------------------------------------------------------------------
# One run of one program.


class RunError(Exception):
    pass


def run_once(program, path, hold, long_run, timeout=30.0):
    """Records once for about `hold` seconds (after READY for the recorders) and returns a dict
    of the figures of this run."""
    try:
        os.remove(path)
    except FileNotFoundError:
        pass
    env = dict(os.environ)
    env.pop("DISPLAY", None)  # the recorders run without a screen, as in the tests
    env.update(program.env)  # the overlay's run takes the display back
    recorder = program.kind == "recorder"
    support_before = cpu_by_pid(wine_support_pids()) if program.wine and long_run else {}

    result = {"ok": False}
    t_launch = time.monotonic()
    proc = subprocess.Popen(program.argv(path), stdin=subprocess.PIPE if recorder else
                            subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env)
    killer = threading.Timer(timeout + hold, lambda: proc.kill())
    killer.start()
    try:
        result.update(drive(program, proc, path, hold, long_run, t_launch))
    finally:
        killer.cancel()
        if proc.returncode is None:
            proc.kill()
            try:
                os.wait4(proc.pid, 0)
            except ChildProcessError:
                pass
            proc.returncode = -9
        for stream in (proc.stdin, proc.stdout, proc.stderr):
            if stream:
                try:
                    stream.close()
                except OSError:
                    pass
    if program.wine and long_run:
        support_after = cpu_by_pid(wine_support_pids())
        result["shared_cpu"] = sum(after - support_before.get(pid, 0.0)
                                   for pid, after in support_after.items())
    analyse_file(result, path)
    return result


def drive(program, proc, path, hold, long_run, t_launch):
    recorder = program.kind == "recorder"
    sel = selectors.DefaultSelector()
    buffers = {proc.stdout.fileno(): bytearray(), proc.stderr.fileno(): bytearray()}
    for fd in buffers:
        os.set_blocking(fd, False)
        sel.register(fd, selectors.EVENT_READ)
    out_fd = proc.stdout.fileno()
    sizes = [(t_launch, -1)]  # file size whenever it changed, until it passed its header
    seen = {}  # first time each line type (first word) arrived on standard output
    pending = bytearray()
    steady_start = steady_end = None
    open_fds = set(buffers)
    peak_kb = 0
    last_peak_read = 0.0

    def pump(timeout):
        for key, _ in sel.select(timeout):
            try:
                chunk = os.read(key.fd, 65536)
            except BlockingIOError:
                continue
            now = time.monotonic()
            if not chunk:
                sel.unregister(key.fd)
                open_fds.discard(key.fd)
                continue
            buffers[key.fd] += chunk
            if key.fd == out_fd:
                pending.extend(chunk)
                while b"\n" in pending:
                    end = pending.index(b"\n") + 1
                    word = bytes(pending[:end]).split(b" ")[0].strip()
                    seen.setdefault(word, now)
                    del pending[:end]

    def poll_size():
        if sizes[-1][1] > 16384:
            return
        try:
            size = os.stat(path).st_size
        except FileNotFoundError:
            size = -1
        if size != sizes[-1][1]:
            sizes.append((time.monotonic(), size))

    def failure(what):
        err = bytes(buffers[proc.stderr.fileno()]).decode(errors="replace").strip()
        return RunError("%s (exit %s): %s" % (what, proc.returncode, err))

    # Launch to the stop: READY (recorders), the file growing, the moment to stop.
    while True:
        now = time.monotonic()
        t_ready = seen.get(b"READY")
        start = t_ready if recorder else t_launch
        if start is None and (proc.poll() is not None or now - t_launch > 30.0):
            raise failure("no READY")
        if not recorder and proc.poll() is not None:
            raise failure("exited before the stop")
        # The peers say nothing when ready: their steady window starts a second in.
        steady_from = t_ready if recorder else t_launch + min(1.0, hold / 2)
        if long_run and steady_start is None and steady_from is not None and now >= steady_from:
            steady_start = (time.monotonic(), tree_cpu_seconds(proc.pid))
        if start is not None and now >= start + hold:
            break
        if now - last_peak_read >= 0.1:
            peak_kb = max(peak_kb, peak_resident_kb(proc.pid))
            last_peak_read = now
        poll_size()
        wait = 0.05 if start is None else min(0.05, start + hold - now)
        pump(0.001 if sizes[-1][1] <= 16384 else max(0.0, wait))
    if long_run:
        steady_end = (time.monotonic(), tree_cpu_seconds(proc.pid))
    t_stop = time.monotonic()
    if recorder:
        try:
            proc.stdin.write(b"STOP" + program.eol)
            proc.stdin.flush()
        except BrokenPipeError:
            raise failure("standard input closed before the stop")
    else:
        os.kill(proc.pid, signal.SIGINT)  # not send_signal: its poll could reap the child

    # The stop to STOPPED and to the exit.
    if recorder:
        while b"STOPPED" not in seen and out_fd in open_fds:
            pump(0.05)
            if time.monotonic() - t_stop > 30.0:
                raise RunError("no STOPPED within 30 s")
        if b"STOPPED" not in seen:
            raise RunError("output ended without STOPPED")
    t_ready = seen.get(b"READY")
    t_stopped = seen.get(b"STOPPED")
    # Polled rather than waited for, to read the peak memory until the very end.
    peak_kb = max(peak_kb, peak_resident_kb(proc.pid))
    while True:
        try:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        except ChildProcessError:
            proc.returncode = -1
            raise RunError("the child was reaped elsewhere: no rusage")
        if pid:
            break
        peak_kb = max(peak_kb, peak_resident_kb(proc.pid))
        time.sleep(0.0005)
    t_exit = time.monotonic()
    proc.returncode = os.waitstatus_to_exitcode(status)
    sel.close()
    for fd in list(open_fds):  # whatever is left in the pipes
        try:
            while True:
                chunk = os.read(fd, 65536)
                if not chunk:
                    break
                buffers[fd] += chunk
        except (BlockingIOError, OSError):
            pass

    stderr = bytes(buffers[proc.stderr.fileno()]).decode(errors="replace")
    expected_err = "WARNING recording overlay could not be created"
    unexpected = [l for l in stderr.splitlines() if l.strip() and not l.startswith(expected_err)]
    r = {
        "ok": True,
        "exit": proc.returncode,
        "stderr": unexpected if recorder else [],
        "launch_to_ready": (t_ready - t_launch) if t_ready else None,
        "stop_to_stopped": (t_stopped - t_stop) if t_stopped else None,
        "stop_to_exit": t_exit - t_stop,
        "launch_to_stop": t_stop - t_launch,
        "cpu": usage.ru_utime + usage.ru_stime,
        "maxrss_kb": peak_kb,
        "sizes": sizes,
    }
    if long_run and steady_start:
        r["steady_cpu"] = steady_end[1] - steady_start[1]
        r["steady_seconds"] = steady_end[0] - steady_start[0]
    if proc.returncode != 0 and recorder:
        r["ok"] = False
        r["error"] = "exit code %d" % proc.returncode
    elif program.overlay and expected_err in stderr:
        r["ok"] = False
        r["error"] = "no overlay on display %r: %s" % (program.env.get("DISPLAY"), stderr.strip())
    return r


def analyse_file(result, path):
    if not result.get("ok") and "error" in result:
        return
    try:
        channels, rate, bits, offset, samples = read_wav(path)
    except (OSError, ValueError) as error:
        result["ok"] = False
        result["error"] = "file: %s" % error
        return
    if (channels, rate, bits) != (1, RATE, 16):
        result["ok"] = False
        result["error"] = "file is %d ch %d Hz %d bit" % (channels, rate, bits)
        return
    result["audio_s"] = len(samples) / RATE
    result["lost_ms"] = (result["launch_to_stop"] - result["audio_s"]) * 1000
    t_launch = result["sizes"][0][0]
    first = next((t for t, size in result["sizes"] if size > offset), None)
    result["launch_to_audio"] = (first - t_launch) if first else None
    steps = [b - a for (_, a), (_, b) in zip(result["sizes"], result["sizes"][1:])
             if a > offset]
    result["write_step"] = statistics.median(steps) if steps else None
    # Where the audio would have begun had nothing been lost after it: the end of capture
    # (STOPPED, or the exit for the peers) minus the length of the file.
    end = result["stop_to_stopped"] if result["stop_to_stopped"] is not None \
        else result["stop_to_exit"]
    result["implied_start"] = result["launch_to_stop"] + end - result["audio_s"]
    result["samples"] = samples


# ---------------------------------------------------------------------------------------------
# The table.


def percentile(values, p):
    values = sorted(values)
    if not values:
        return None
    k = (len(values) - 1) * p / 100
    lo, hi = math.floor(k), math.ceil(k)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


def fmt_ms(value):
    return "n/a" if value is None else "%.0f" % (value * 1000)


def pair_ms(values):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    return "%s / %s" % (fmt_ms(percentile(values, 50)), fmt_ms(percentile(values, 95)))


def verdict(value, target):
    if value is None:
        return "n/a"
    return "PASS" if value <= target else "MISS"


def summarise(program, short, long):
    """The figures of one program: strings for the table plus raw numbers for the targets."""
    ok = [r for r in short if r.get("ok")]
    s = {"failed": len(short) - len(ok) + (1 if long is not None and not long.get("ok") else 0)}
    s["ready"] = pair_ms([r["launch_to_ready"] for r in ok]) if program.kind == "recorder" \
        else "n/a"
    s["audio"] = pair_ms([r.get("launch_to_audio") for r in ok])
    stops = [r["stop_to_stopped"] if program.kind == "recorder" else r["stop_to_exit"]
             for r in ok]
    s["stop50"] = fmt_ms(percentile(stops, 50)) if stops else "n/a"
    s["stop95"] = "%.1f" % (percentile(stops, 95) * 1000) if stops else "n/a"  # beside its target
    s["stop95_ms"] = percentile(stops, 95) * 1000 if stops else None
    s["stop_min"] = fmt_ms(min(stops)) if stops else "n/a"
    s["exit"] = pair_ms([r["stop_to_exit"] for r in ok])
    s["implied"] = pair_ms([r.get("implied_start") for r in ok])
    step = [r["write_step"] for r in ok if r.get("write_step")]
    s["step"] = "%.0f" % statistics.median(step) if step else "n/a"
    lost = [r["lost_ms"] for r in ok if "lost_ms" in r]
    s["lost"] = ("%.0f / %.1f" % (percentile(lost, 50), percentile(lost, 95))) if lost else "n/a"
    s["lost95"] = percentile(lost, 95) if lost else None
    kept = [r["audio_s"] / r["launch_to_stop"] for r in ok if "audio_s" in r]
    s["kept_short"] = "%.1f %%" % (100 * statistics.median(kept)) if kept else "n/a"
    rss = [r["maxrss_kb"] for r in ok + ([long] if long and long.get("ok") else [])]
    s["rss_mb"] = max(rss) / 1024 if rss else None
    s["rss"] = "%.1f" % s["rss_mb"] if rss else "n/a"
    if long and long.get("ok"):
        s["cpu_min"] = long["cpu"] * 60 / long["launch_to_stop"]
        s["cpu"] = "%.3f" % s["cpu_min"]
        if "steady_cpu" in long and long["steady_seconds"] > 0:
            s["steady"] = "%.3f" % (long["steady_cpu"] * 60 / long["steady_seconds"])
        else:
            s["steady"] = "n/a"
        if "shared_cpu" in long:
            s["shared"] = "%.3f" % (long["shared_cpu"] * 60 / long["launch_to_stop"])
        s["long_kept"] = "%.2f / %.2f" % (long.get("audio_s", 0), long["launch_to_stop"])
        s["long_lost"] = "%.0f" % long["lost_ms"] if "lost_ms" in long else "n/a"
    else:
        s["cpu_min"] = None
        s["cpu"] = s["steady"] = s["long_kept"] = s["long_lost"] = "n/a"
    checked = [r for r in ok + ([long] if long and long.get("ok") else []) if "faults" in r]
    faulty = [r for r in checked if r["faults"]]
    s["gaps_n"] = len(faulty) if checked else None
    s["gaps"] = "%d of %d files" % (len(faulty), len(checked)) if checked else "n/a"
    s["long_gaps"] = ("none" if not long["faults"] else "%d (below)" % len(long["faults"])) \
        if long and "faults" in long else "n/a"
    return s


def add_overlay_memory(summaries):
    """What the overlay adds to the native build's peak memory: a figure of the overlay's column,
    checked as one of the native build's."""
    native, overlay = summaries.get("native"), summaries.get("overlay")
    if native and overlay and native["rss_mb"] is not None and overlay["rss_mb"] is not None:
        over = overlay["rss_mb"] - native["rss_mb"]
        overlay["rss_over"] = "%.1f" % over
        native["overlay_rss_over_mb"] = over


def print_table(programs, summaries, args):
    rows = [
        ("launch -> READY, p50 / p95 ms", "ready", None),
        ("launch -> first audio on disk, p50 / p95 ms", "audio", None),
        ("  file grows in steps of, bytes (median)", "step", None),
        ("capture start implied by end - audio, p50 / p95 ms", "implied", None),
        ("STOP -> STOPPED (peers: SIGINT -> exit), min ms", "stop_min", None),
        ("STOP -> STOPPED (peers: SIGINT -> exit), p50 ms", "stop50", None),
        ("STOP -> STOPPED (peers: SIGINT -> exit), p95 ms", "stop95", ("stop95_ms", "stop_p95_ms",
                                                                      "<= %.0f ms")),
        ("STOP -> process exit, p50 / p95 ms", "exit", None),
        ("audio lost, launch to stop, p50 / p95 ms", "lost", ("lost95", "lost_ms", "<= %.0f ms")),
        ("audio kept / launch to stop (short runs, median)", "kept_short", None),
        ("long run: audio s / launch to stop s", "long_kept", None),
        ("long run: audio lost ms", "long_lost", None),
        ("CPU s per minute recorded (rusage)", "cpu", ("cpu_min", "cpu_per_min", "<= %.1f s")),
        ("  steady: READY (peers: 1 s in) to stop (/proc)", "steady", None),
        ("peak resident memory MB (VmHWM)", "rss", ("rss_mb", "rss_mb", "<= %.0f MB")),
        ("  with the overlay over without a display, MB", "rss_over",
         ("overlay_rss_over_mb", "overlay_rss_mb", "<= %.0f MB")),
        ("continuity faults, long run", "long_gaps", None),
        ("files with a gap or phase jump", "gaps", ("gaps_n", None, "no gap")),
        ("failed runs", "failed", None),
    ]
    native = summaries.get("native")
    head = ["figure"] + [p.label for p in programs]
    if native:
        head += ["target (native)", "verdict"]
    table = [head]
    for title, key, target in rows:
        row = [title] + [str(summaries[p.name].get(key, "n/a")) for p in programs]
        if native:
            if target:
                raw_key, limit_key, text = target
                if limit_key:
                    row += [text % TARGETS[limit_key], verdict(native.get(raw_key),
                                                                TARGETS[limit_key])]
                else:
                    gaps = native.get(raw_key)
                    row += [text, "n/a" if gaps is None else ("PASS" if gaps == 0 else "MISS")]
            else:
                row += ["", ""]
        table.append(row)
    widths = [max(len(str(r[i])) for r in table) for i in range(len(head))]
    if len(table[0][0]) > widths[0] + 2:
        widths[0] = len(table[0][0])
    for n, row in enumerate(table):
        print("  ".join(str(c).ljust(widths[i]) if i == 0 else str(c).rjust(widths[i])
                        for i, c in enumerate(row)).rstrip())
        if n == 0:
            print("  ".join("-" * w for w in widths))


def print_notes(programs, summaries, shorts, longs, args):
    print()
    print("%d short runs of %.1f s plus 0 to 100 ms at random per program (after READY for the "
          "recorders, after launch for the peers), one long run of %.0f s; a %g Hz tone at half "
          "scale (%s) into the sink throughout." %
          (args.runs, args.hold, args.duration, args.tone_hz, args.tone_source))
    print("Peak memory is the child's VmHWM, read until it exits: its ru_maxrss would include "
          "this script's own size, which Linux carries over from the fork into the exec.")
    print("Audio lost = launch to stop minus the seconds of audio in the file; it includes the"
          " start-up before the first block.")
    names = [p.name for p in programs]
    if "overlay" in names:
        print("native, overlay: the native build with its overlay on display %s, repainted at "
              "every tick; the first figure under it is its peak memory less the native build's "
              "without a display." % os.environ.get("DISPLAY"))
    if "wine" in names:
        s = summaries["wine"]
        print("Wine: CPU and memory are the Wine loader process, which runs the program itself "
              "(it has no children); wineserver and the prefix's services are shared by every "
              "Wine program of the prefix and are not counted: they used %s CPU s per minute "
              "during the long run." % s.get("shared", "n/a"))
    if "rec" in names:
        print("sox rec buffers its output (8 KiB by default), so its first audio in the file "
              "shows when the first buffer was written, not when capture began.")
    print("First audio on disk is when a program's writes reach the file: a program that "
          "writes through a buffer (steps of 4096 bytes or more) shows it late. The implied "
          "capture start is the end of capture minus the length of the file: it is where the "
          "recording began if nothing was lost later; STOP -> STOPPED min is about the shut-down "
          "cost without the wait for the next tick.")
    for p in programs:
        bad = [r for r in shorts[p.name] + ([longs[p.name]] if longs.get(p.name) else [])
               if not r.get("ok")]
        for r in bad[:3]:
            print("%s: failed run: %s" % (p.label, r.get("error", "?")))
        warned = {l for r in shorts[p.name] if r.get("ok") for l in r.get("stderr", [])}
        for line in sorted(warned)[:3]:
            print("%s: unexpected standard error: %s" % (p.label, line))
        long = longs.get(p.name) or {}
        if long.get("faults"):
            print("%s: long run: %s" % (p.label, "; ".join(long["faults"][:6])))
        jumps = ["run %d: %s" % (n + 1, f) for n, r in enumerate(shorts[p.name])
                 if r.get("ok") for f in r.get("faults", [])]
        if jumps:
            print("%s: short runs: %s" % (p.label, "; ".join(jumps[:6])))


# ---------------------------------------------------------------------------------------------


class Tone:
    """A steady sine played into the sink by the sound server itself (module-sine), so a busy
    machine cannot starve the player and put its own gaps into the tone; sox when the module
    is missing."""

    def __init__(self, hz):
        self.module = self.proc = None
        done = subprocess.run(["pactl", "load-module", "module-sine", "sink=mic",
                               "frequency=%d" % round(hz)], capture_output=True, text=True)
        if done.returncode == 0 and done.stdout.strip().isdigit() and hz == round(hz):
            self.module = done.stdout.strip()
            self.source = "module-sine"
            return
        if done.returncode == 0 and done.stdout.strip().isdigit():
            subprocess.run(["pactl", "unload-module", done.stdout.strip()])
        self.proc = subprocess.Popen(["sox", "-q", "-n", "-t", "pulseaudio", "mic", "synth",
                                      "86400", "sine", str(hz), "vol", "0.5"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.source = "sox"

    def stop(self):
        if self.module:
            subprocess.run(["pactl", "unload-module", self.module])
        if self.proc:
            self.proc.terminate()
            self.proc.wait()


def one_run(program, path, hold, long_run, tone_hz):
    try:
        r = run_once(program, path, hold, long_run)
    except (RunError, OSError) as error:
        r = {"ok": False, "error": str(error)}
    if r.get("ok") and "samples" in r:
        r["checked_s"], r["faults"] = continuity(r["samples"], tone_hz)
    r.pop("samples", None)
    return r


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native-exe", default="")
    parser.add_argument("--windows-exe", default="")
    parser.add_argument("--runs", type=int, default=20, help="short runs per program")
    parser.add_argument("--duration", type=float, default=20.0, help="long run seconds")
    parser.add_argument("--hold", type=float, default=1.0, help="short run seconds")
    parser.add_argument("--only", default="native,overlay,wine,parecord,rec",
                        help="comma-separated: native,overlay,wine,parecord,rec")
    parser.add_argument("--tone-hz", type=float, default=1000.0)
    parser.add_argument("--work", required=True, help="folder for the WAV files")
    parser.add_argument("--raw", help="also write every run's figures to this JSON file")
    args = parser.parse_args()
    args.only = [n for n in args.only.split(",") if n]
    known = {"native", "overlay", "wine", "parecord", "rec"}
    if not args.only or set(args.only) - known:
        parser.error("--only takes a comma-separated list of: native, overlay, wine, parecord, "
                     "rec")
    if args.runs < 1 or args.duration <= 0 or args.hold <= 0:
        parser.error("--runs, --duration and --hold must be positive")
    if ("native" in args.only or "overlay" in args.only) and not args.native_exe:
        parser.error("--native-exe is needed to run native and overlay")
    if "overlay" in args.only and not os.environ.get("DISPLAY"):
        parser.error("overlay needs a display in DISPLAY")
    if "wine" in args.only and not args.windows_exe:
        parser.error("--windows-exe is needed to run wine")
    if not 20 <= args.tone_hz <= RATE / 4:
        parser.error("--tone-hz must be between 20 and %d" % (RATE // 4))
    os.makedirs(args.work, exist_ok=True)

    programs = make_programs(args)
    shorts = {p.name: [] for p in programs}
    longs = {}
    tone = Tone(args.tone_hz)
    try:
        time.sleep(0.5)  # the tone is flowing before the first launch
        # A random part in each hold spreads the STOPs over the recorder's 50 ms tick; a fixed
        # hold would land every STOP at the same phase of the tick.
        jitter = random.Random(1)
        for run in range(-1, args.runs):  # run -1 warms every program up and is not counted
            print("short runs: %s" % ("warm-up" if run < 0 else "%d of %d" % (run + 1, args.runs)),
                  file=sys.stderr, flush=True)
            for p in programs:
                path = os.path.join(args.work, "%s-short.wav" % p.name)
                r = one_run(p, path, args.hold + jitter.uniform(0.0, 0.1), False, args.tone_hz)
                if run >= 0:
                    shorts[p.name].append(r)
        for p in programs:
            print("long run: %s (%.0f s)" % (p.label, args.duration), file=sys.stderr)
            path = os.path.join(args.work, "%s-long.wav" % p.name)
            longs[p.name] = one_run(p, path, args.duration, True, args.tone_hz)
    finally:
        tone.stop()
    args.tone_source = tone.source

    if args.raw:
        with open(args.raw, "w") as f:
            json.dump({"short": shorts, "long": longs}, f, indent=1)
    summaries = {p.name: summarise(p, shorts[p.name], longs.get(p.name)) for p in programs}
    add_overlay_memory(summaries)
    print()
    print_table(programs, summaries, args)
    print_notes(programs, summaries, shorts, longs, args)
    if any(summaries[n]["failed"] for n in ("native", "overlay") if n in summaries):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
