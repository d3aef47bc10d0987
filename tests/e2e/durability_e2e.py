"""A take is never lost and never silently wrong, end to end on the real executables: a kill,
a full disk, the usual signals, a parent that does not read its pipe, made-up samples at the
start, names that only the wide-character calls get right, closed standard streams."""

import ctypes
import fcntl
import json
import os
import resource
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EOL = harness.EOL
WRITE_FAILED = (b"WARNING writing the recording failed; the file keeps the audio written "
                b"before the failure")
F_SETPIPE_SZ = 1031
QUARTER_SECOND = 8000  # bytes of samples


def header_gap(path):
    """How many bytes of samples on disk the header leaves out (negative: it claims more)."""
    head = harness.settled_wav_header(path)
    if head["riffSize"] != head["dataSize"] + 36:
        raise AssertionError("%s: RIFF size %d for data size %d"
                             % (path, head["riffSize"], head["dataSize"]))
    return harness.file_size(path) - 44 - head["dataSize"]


def start(test, out, **kwargs):
    rec = harness.Recorder(["--output", harness.program_path(out)], **kwargs)
    test.addCleanup(rec.kill)
    test.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
    return rec


def small_tmpfs(test, size):
    """A fresh tmpfs of `size` (mount's notation, "64k") on a temporary folder; skips the test
    where it cannot be mounted (it needs root)."""
    folder = harness.temp_dir(test)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder],
                             capture_output=True)
    if mounted.returncode != 0:
        test.skipTest("cannot mount a small tmpfs here (needs root): %r" % mounted.stderr)
    test.addCleanup(subprocess.run, ["umount", folder])
    return folder


def fill(folder):
    """Fills the file system of folder to the last byte."""
    fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        for size in (4096, 1):
            try:
                while os.write(fd, b"\0" * size) == size:
                    pass
            except OSError:
                pass
    finally:
        os.close(fd)


def sound(test, player):
    test.addCleanup(harness.stop_sound, player)
    return player


class Killed(unittest.TestCase):
    def test_a_killed_recorder_leaves_a_valid_wav_of_all_but_the_last_moment(self):
        # SIGKILL stands in for TerminateProcess, Task Manager, a crash or a power cut.
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = start(self, out)
        time.sleep(2)
        rec.proc.kill()
        rec.proc.wait()
        time.sleep(0.2)
        self.assertGreater(harness.file_size(out), 44 + 32000, "two seconds must be on disk")
        gap = header_gap(out)
        self.assertGreaterEqual(gap, 0, "the header claims samples that are not there")
        self.assertLess(gap, 16000, "the header is more than half a second behind")
        channels, width, rate, frames = harness.read_wav(out)
        self.assertEqual((channels, width, rate), (1, 2, 16000))
        self.assertEqual(len(frames), harness.wav_header(out)["dataSize"])


class FullDisk(unittest.TestCase):
    def test_a_full_disk_leaves_a_valid_wav_of_what_fitted_and_says_so_once(self):
        folder = small_tmpfs(self, "64k")
        out = os.path.join(folder, "take.wav")
        rec = start(self, out)
        # 64 KB hold about two seconds; record on well past that.
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) >= 60000, 10))
        time.sleep(1.5)
        rec.send(b"STOP\n")
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0)
        self.assertTrue(stdout.endswith(b"STOPPED " + harness.program_path(out).encode() + EOL))
        self.assertEqual(stderr, harness.WARNING + EOL + WRITE_FAILED + EOL)
        samples = harness.check_complete_wav(out)
        self.assertGreater(len(samples) * 2, 60000 - 44, "what fitted must be kept")


    def test_a_disk_full_before_the_start_is_no_recording(self):
        # No room for the header: the library would report success and leave a 0-byte file.
        folder = small_tmpfs(self, "64k")
        fill(folder)
        out = os.path.join(folder, "take.wav")
        code, stdout, stderr = harness.run(["--output", harness.program_path(out)],
                                           stdin=b"STOP\n")
        self.assertEqual((code, stdout), (3, b""))
        self.assertEqual(stderr, b"ERROR encoder init failed: -18" + EOL)
        self.assertFalse(os.path.exists(out), "a file that is no WAV was left behind")

    @unittest.skipIf(harness.ON_WINDOWS, "a POSIX file-size limit")
    def test_a_file_size_limit_is_a_failed_write_not_the_end_of_the_process(self):
        # Set in the child before exec, as a shell's ulimit -f would; the audio library's
        # shared memory set-up meets the limit first, so the signal must not kill.
        out = os.path.join(harness.temp_dir(self), "take.wav")
        limit = 65536

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        env = dict(os.environ)
        env.pop("DISPLAY", None)
        proc = subprocess.Popen([harness.EXE, "--output", out], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                preexec_fn=limited)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) >= limit, 15),
                        "the file stayed at %d bytes" % harness.file_size(out))
        time.sleep(0.5)
        stdout, stderr = proc.communicate(b"STOP\n", timeout=20)
        harness.check_no_sanitizer_report(stderr)
        self.assertEqual(proc.returncode, 0)
        lines = harness.output_lines(stdout)
        self.assertEqual((lines[0], lines[-1]), (b"READY", b"STOPPED " + out.encode()))
        self.assertEqual(stderr, harness.WARNING + EOL + WRITE_FAILED + EOL)
        harness.check_complete_wav(out)
        self.assertEqual(harness.file_size(out), limit)

    def test_a_failure_at_the_very_end_is_still_reported_once(self):
        # The main loop has already made its last check when these happen.
        cases = [("--full-at-stop", "the disk fills in the tick that STOP ends"),
                 ("--fail-close", "the final flush and close fail")]
        folder = harness.temp_dir(self)
        for option, why in cases:
            with self.subTest(why):
                out = os.path.join(folder, "take%s.wav" % option)
                rec = harness.Recorder([option, "--output", harness.program_path(out)],
                                       exe=harness.FAULT_EXE)
                self.addCleanup(rec.kill)
                self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
                self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 3200))
                rec.send(b"STOP\n")
                code, stdout, stderr = rec.finish()
                self.assertEqual(code, 0)
                self.assertTrue(stdout.endswith(
                    b"STOPPED " + harness.program_path(out).encode() + EOL), stdout[-80:])
                self.assertEqual(stderr, harness.WARNING + EOL + WRITE_FAILED + EOL)
                harness.check_complete_wav(out)


UNANSWERED = b"ERROR the recording file could not be completed: its disk does not answer"
MICROPHONE_LOST = b"WARNING the microphone stopped"


def stalled_file(test):
    """A path whose writes stop returning after its first 4 KB, as on a network share or a USB
    drive that no longer answers: a FIFO that the test holds open and never reads. Returns
    (path, the test's descriptor)."""
    path = os.path.join(harness.temp_dir(test), "take.wav")
    os.mkfifo(path)
    # Read and write: the open does not wait for a reader, and the recorder's then finds one.
    fd = os.open(path, os.O_RDWR | os.O_NONBLOCK)
    test.addCleanup(os.close, fd)
    fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
    return path, fd


class UnansweredDisk(unittest.TestCase):
    """A file whose disk stops answering: the take ends all the same, with its own error."""

    def test_a_write_that_never_returns_ends_the_take_with_its_own_error(self):
        # (how the take is ended, exit code, the last line on standard output, whether the
        # file is left, why)
        cases = [
            ("STOP", 8, None, True, "STOP: no STOPPED, which would vouch for the file"),
            ("end of input", 8, None, True, "the parent went away: the same"),
            # On Windows the write that never returns holds the file open without sharing.
            ("CANCEL", 0, b"CANCELLED", harness.ON_WINDOWS,
             "CANCEL: the take is deleted, or the WARNING says that it could not be"),
        ]
        if not harness.ON_WINDOWS:
            cases.append(("SIGTERM", 8, None, True, "a signal: as STOP"))
        for how, code, last, stays, why in cases:
            with self.subTest(why):
                path, _ = stalled_file(self)
                rec = start(self, path)
                # Well past the second after which a device that delivers nothing counts as
                # lost: the frame count stands still all this time.
                time.sleep(2.5)
                self.assertIsNone(rec.proc.poll())
                if how == "SIGTERM":
                    rec.proc.send_signal(signal.SIGTERM)
                elif how != "end of input":
                    rec.send(how.encode() + b"\n")
                got, stdout, stderr = rec.finish()
                lines = harness.output_lines(stdout)
                self.assertEqual(got, code, stderr)
                self.assertEqual(lines[0], b"READY")
                self.assertNotIn(MICROPHONE_LOST, stderr, "the microphone never stopped")
                if last is None:
                    self.assertTrue(stderr.endswith(UNANSWERED + EOL), stderr)
                    self.assertFalse([line for line in lines
                                      if line.startswith((b"STOPPED", b"TAKE"))], lines[-3:])
                else:
                    self.assertEqual(lines[-1], last)
                    self.assertNotIn(UNANSWERED, stderr)
                self.assertEqual(os.path.exists(path), stays)
                self.assertEqual(b"WARNING the recording could not be deleted" in stderr,
                                 stays and last is not None, stderr)

    def test_a_close_that_never_returns_ends_the_take_with_its_own_error(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--hang-close", "--output", harness.program_path(out)],
                               exe=harness.FAULT_EXE)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 3200))
        rec.send(b"STOP\n")
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 8, stderr)
        self.assertEqual(stderr, harness.WARNING + EOL + UNANSWERED + EOL)
        self.assertFalse(stdout.endswith(
            b"STOPPED " + harness.program_path(out).encode() + EOL), stdout[-80:])


FELL_BEHIND = b"WARNING writing the recording fell behind; some audio is missing from the file"


def drain_fifo(test, fd):
    """Reads the FIFO (the test's non-blocking descriptor) until the test ends, as a disk that
    answers again."""
    done = threading.Event()

    def read():
        while not done.is_set():
            try:
                if not os.read(fd, 65536):
                    time.sleep(0.01)
            except BlockingIOError:
                time.sleep(0.01)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    test.addCleanup(reader.join)
    test.addCleanup(done.set)


class StalledDisk(unittest.TestCase):
    """A disk that stalls for longer than the capture ring holds (10 s), then answers again:
    the audio that found no room in the ring is a gap in the file, which TAKE counts and a
    WARNING says once."""

    def test_audio_lost_behind_a_stalled_disk_is_a_gap_and_said_once(self):
        # (protocol, why); protocol 1 gets no line that it does not have.
        for protocol, why in ((2, "TAKE counts the gap, the WARNING says it"),
                              (None, "protocol 1: no new line")):
            with self.subTest(why):
                path, fd = stalled_file(self)
                rec = harness.Recorder(["--output", harness.program_path(path)],
                                       protocol=protocol)
                self.addCleanup(rec.kill)
                self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
                time.sleep(13)  # the ring's 10 s and then some
                drain_fifo(self, fd)
                time.sleep(2)  # the writer catches up
                rec.send(b"STOP\n")
                code, stdout, stderr = rec.finish()
                self.assertEqual(code, 0, stderr)
                lines = harness.output_lines(stdout)
                self.assertTrue(lines[-1].startswith(b"STOPPED "), lines[-3:])
                self.assertNotIn(MICROPHONE_LOST, stderr, "the microphone never stopped")
                takes = [line for line in lines if line.startswith(b"TAKE ")]
                if protocol is None:
                    self.assertEqual(takes, [])
                    self.assertNotIn(b"fell behind", stderr)
                    continue
                self.assertEqual(stderr.count(FELL_BEHIND + EOL), 1, stderr)
                take = json.loads(takes[0][len(b"TAKE "):])
                self.assertEqual(take["gaps"], 1, take)
                self.assertLess(take["seconds"], 15 - 2, "the dropped audio is not in the file")


class Signals(unittest.TestCase):
    def test_the_usual_signals_finish_the_take_as_stop_does(self):
        # Under Wine only SIGINT reaches the program (as Ctrl-C); the others end Wine itself.
        cases = [(signal.SIGINT, "Ctrl-C in a terminal; CTRL_C_EVENT under Wine")]
        if not harness.ON_WINDOWS:
            cases += [(signal.SIGTERM, "a service manager's stop"),
                      (signal.SIGHUP, "the terminal went away")]
        folder = harness.temp_dir(self)
        for number, reason in cases:
            with self.subTest(reason):
                out = os.path.join(folder, "take-%d.wav" % number)
                rec = start(self, out)
                self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 3200))
                rec.proc.send_signal(number)  # standard input stays open
                code = rec.proc.wait(timeout=10)
                _, stdout, stderr = rec.finish()
                self.assertEqual(code, 0)
                self.assertTrue(stdout.endswith(
                    b"STOPPED " + harness.program_path(out).encode() + EOL), stdout[-80:])
                self.assertEqual(stderr, harness.WARNING + EOL)
                self.assertGreater(len(harness.check_complete_wav(out)), 1600)


class Output(unittest.TestCase):
    def start_on_a_full_pipe(self, out):
        """A recorder whose standard output is a 4 KB pipe that is full before it starts, as
        after some 16 s of level lines that a parent never read. Returns (process, read end,
        the bytes put in first)."""
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
        filler = b"#" * 4095 + b"\n"
        os.write(write_end, filler)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        proc = subprocess.Popen(harness.command(["--output", harness.program_path(out)]),
                                stdin=subprocess.PIPE, stdout=write_end,
                                stderr=subprocess.DEVNULL, env=env)
        os.close(write_end)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        self.addCleanup(os.close, read_end)
        return proc, read_end, filler

    def test_a_parent_that_does_not_read_cannot_hold_up_stop(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        sound(self, harness.play_noise(30))
        proc, read_end, filler = self.start_on_a_full_pipe(out)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 48000, 15))
        proc.stdin.write(b"STOP\n")
        proc.stdin.flush()

        def final():
            size = harness.file_size(out)
            return header_gap(out) == 0 and (time.sleep(0.3) or harness.file_size(out) == size)
        self.assertTrue(harness.wait_until(final, 1.0), "STOP did not finish the file")
        self.assertIsNone(proc.poll(), "the last line waits for the parent")
        # The parent reads at last: everything is there, in order, and the recorder exits.
        received = bytearray()
        while True:
            chunk = os.read(read_end, 65536)
            if not chunk:
                break
            received += chunk
        self.assertEqual(proc.wait(timeout=10), 0)
        self.assertTrue(received.startswith(filler))
        lines = harness.output_lines(bytes(received[len(filler):]))
        self.assertEqual(lines[0], b"READY")
        self.assertRegex(lines[1], harness.DEVICE)
        self.assertEqual(lines[-1], b"STOPPED " + harness.program_path(out).encode())
        self.assertTrue(lines[-2].startswith(b"TAKE "), lines[-2])
        for line in lines[2:-2]:
            self.assertTrue(line.startswith(b"LEVEL "), line)
        harness.check_complete_wav(out)

    def test_the_stopped_line_comes_only_once_the_file_is_complete(self):
        # Read as fast as it comes, so that a STOPPED line written before the device and the
        # encoder are closed is seen while the file still grows.
        out = os.path.join(harness.temp_dir(self), "take.wav")
        sound(self, harness.play_noise(30))
        folder = os.path.dirname(out)
        for attempt in range(3):
            out = os.path.join(folder, "take-%d.wav" % attempt)
            env = dict(os.environ)
            env.pop("DISPLAY", None)
            proc = subprocess.Popen(harness.command(["--output", harness.program_path(out)]),
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, env=env)
            self.addCleanup(lambda p=proc: p.poll() is None and (p.kill(), p.wait()))
            self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 16000, 15))
            proc.stdin.write(b"STOP\n")
            proc.stdin.flush()
            received = b""
            while b"STOPPED" not in received:
                chunk = os.read(proc.stdout.fileno(), 65536)
                self.assertTrue(chunk, "output ended before STOPPED")
                received += chunk
            gap = header_gap(out)
            size = harness.file_size(out)
            self.assertEqual(gap, 0, "STOPPED came before the final sizes")
            self.assertEqual(proc.wait(timeout=10), 0)
            self.assertEqual(harness.file_size(out), size, "the file grew after STOPPED")
            proc.stdout.close()

    def test_level_lines_come_at_most_once_a_tick(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        sound(self, harness.play_noise(30))
        rec = start(self, out)
        times = []
        deadline = time.monotonic() + 2.5
        while time.monotonic() < deadline:
            line = rec.next_line()
            if line.startswith(b"LEVEL "):
                times.append(time.monotonic())
        rec.send(b"STOP\n")
        self.assertEqual(rec.finish()[0], 0)
        self.assertGreater(len(times), 20, "noise changes the level at nearly every tick")
        span = times[-1] - times[0]
        # At most one line per 50 ms tick; some slack for lines that arrive bunched.
        self.assertLessEqual(len(times) - 1, span / 0.050 + 3,
                             "%d level lines in %.2f s" % (len(times), span))


class Samples(unittest.TestCase):
    def test_no_made_up_zeros_at_the_start(self):
        # A tone already playing must be in the file from the first sample on: no block of
        # zeros that were never captured.
        out = os.path.join(harness.temp_dir(self), "take.wav")
        sound(self, harness.play_tone(20, volume=0.5))
        time.sleep(0.5)
        rec = start(self, out)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 16000))
        rec.send(b"STOP\n")
        self.assertEqual(rec.finish()[0], 0)
        samples = harness.check_complete_wav(out)
        first = samples[:1600]
        longest = run = 0
        for s in first:
            run = run + 1 if s == 0 else 0
            longest = max(longest, run)
        self.assertLess(longest, 8, "a run of %d zeros in the first 0.1 s" % longest)
        self.assertGreater(max(abs(s) for s in first[:160]), 8000, "the tone is not there")


def without_permission_overrides():
    """Before exec: drops root's power to ignore a folder's permissions, so that a folder
    without write permission refuses the recorder as it would any user's program. Does
    nothing for a user who never had that power."""
    libc = ctypes.CDLL(None, use_errno=True)
    for capability in (1, 2, 3):  # CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER
        libc.prctl(24, capability, 0, 0, 0)  # PR_CAPBSET_DROP


class UndeletableCancel(unittest.TestCase):
    """CANCEL when the system refuses the deletion: on Windows another program holds the file
    open without delete sharing; natively the folder is not writable."""

    HOLD_FILE_EXE = os.environ.get("ORLENDA_HOLD_FILE_EXE", "")
    # The system's error as the WARNING carries it.
    REFUSED = b"32" if harness.ON_WINDOWS else b"13"  # a sharing violation; EACCES

    def start_recorder(self, out):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        proc = subprocess.Popen(harness.command(["--output", harness.program_path(out)]),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env,
                                preexec_fn=None if harness.ON_WINDOWS
                                else without_permission_overrides)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        self.assertEqual(proc.stdout.readline(), b"READY" + EOL)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 3200))
        return proc

    def refuse(self, out, seconds):
        """Makes the system refuse to delete out for `seconds` from the moment the recorder
        closes it. Returns a function to call after the run, which answers whether the refusal
        really happened."""
        if harness.ON_WINDOWS:
            # The helper takes its hold the moment the recorder closes the file, as an indexer
            # does, racing the recorder's first try at the deletion; it nearly always wins.
            holder = subprocess.Popen(
                [harness.WINE, self.HOLD_FILE_EXE, harness.program_path(out),
                 str(int(seconds * 1000))], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.addCleanup(lambda: holder.poll() is None and (holder.kill(), holder.wait()))
            self.addCleanup(holder.stdout.close)
            self.addCleanup(holder.stderr.close)
            self.assertEqual(holder.stdout.readline().strip(), b"WAITING")

            def held():
                answer = holder.stdout.readline().strip()
                self.assertIn(answer, (b"HELD", b"GONE"), holder.stderr.read())
                return answer == b"HELD"
            return held
        folder = os.path.dirname(out)
        os.chmod(folder, 0o555)
        self.addCleanup(os.chmod, folder, 0o755)
        restore = threading.Timer(seconds, os.chmod, (folder, 0o755))
        restore.start()
        self.addCleanup(restore.cancel)
        return lambda: True

    def test_a_refused_deletion_is_retried_then_reported(self):
        cases = [
            (0.3, False, "a brief refusal: deleted on a later try"),
            (5.0, True, "a refusal that lasts: the WARNING, then CANCELLED"),
        ]
        for seconds, stays, why in cases:
            with self.subTest(why):
                # A run where the helper lost its race never saw a refusal: run it again.
                for attempt in range(5):
                    out = os.path.join(harness.temp_dir(self), "take.wav")
                    proc = self.start_recorder(out)
                    held = self.refuse(out, seconds)
                    proc.stdin.write(b"CANCEL\n")
                    proc.stdin.flush()
                    stdout, stderr = proc.communicate(timeout=20)
                    harness.check_no_sanitizer_report(stderr)
                    if held():
                        break
                else:
                    self.fail("the helper never got its hold on the file")
                self.assertEqual(proc.returncode, 0)
                self.assertTrue(stdout.endswith(b"CANCELLED" + EOL), stdout[-80:])
                warning = b"WARNING the recording could not be deleted: " + self.REFUSED + EOL
                self.assertEqual(stderr, harness.WARNING + EOL + (warning if stays else b""))
                self.assertEqual(os.path.exists(out), stays)


class Names(unittest.TestCase):
    def test_cancel_deletes_names_outside_plain_ascii(self):
        # A euro sign and a caron are in Windows' Western code page, but a conversion that
        # maps each byte to the same code point names another file.
        folder = harness.temp_dir(self)
        for name in ("caf\u20ac.wav", "\u0160koda.wav", "caf\u00e9.wav"):
            with self.subTest(name):
                out = os.path.join(folder, name)
                code, stdout, _ = harness.run(["--output", harness.program_path(out)],
                                              stdin=b"CANCEL\n")
                self.assertEqual(code, 0)
                self.assertTrue(stdout.endswith(b"CANCELLED" + EOL))
                self.assertFalse(os.path.exists(out), "the cancelled take is still there")


@unittest.skipIf(harness.ON_WINDOWS, "POSIX descriptors")
class ClosedStreams(unittest.TestCase):
    def test_a_closed_standard_stream_never_becomes_the_recording(self):
        folder = harness.temp_dir(self)
        for fd, reason in ((1, "standard output closed"), (2, "standard error closed")):
            with self.subTest(reason):
                out = os.path.join(folder, "take-%d.wav" % fd)
                argv = ["sh", "-c", 'exec "$0" "$@" %d>&-' % fd, harness.EXE, "--output", out]
                done = subprocess.run(argv, input=b"STOP\n", capture_output=True, timeout=30,
                                      env={k: v for k, v in os.environ.items()
                                           if k != "DISPLAY"})
                self.assertEqual(done.returncode, 0)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(4), b"RIFF")
                harness.check_complete_wav(out)


if __name__ == "__main__":
    unittest.main()
