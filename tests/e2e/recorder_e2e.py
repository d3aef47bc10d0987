"""The recorder's protocol with its parent, end to end, on the real executable."""

import array
import os
import re
import select
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EOL = harness.EOL
LEVEL = re.compile(rb"LEVEL (0\.[0-9]{3}|1\.000)\Z")


def loudest(path):
    """The largest sample magnitude written to the file so far."""
    with open(path, "rb") as f:
        data = f.read()[44:]
    samples = array.array("h")
    samples.frombytes(data[:len(data) // 2 * 2])
    return max((abs(s) for s in samples), default=0)


def stopped_line(path):
    return b"STOPPED " + harness.program_path(path).encode()


class Protocol(unittest.TestCase):
    def check_lines(self, stdout, last):
        """READY first, then the device, level lines only when the level changed, last as the
        final line, with the take's account right before a STOPPED."""
        lines = harness.output_lines(stdout)
        self.assertGreaterEqual(len(lines), 3, stdout)
        self.assertEqual(lines[0], b"READY")
        self.assertRegex(lines[1], harness.DEVICE)
        self.assertEqual(lines[-1], last)
        if last.startswith(b"STOPPED "):
            self.assertRegex(lines[-2], rb"TAKE \{.*\}\Z")
            lines = lines[:-1]
        levels = lines[2:-1]
        for line in levels:
            self.assertRegex(line, LEVEL)
        for before, after in zip(levels, levels[1:]):
            self.assertNotEqual(before, after, "a level that did not change was written again")
        return levels

    def wait_for_growth(self, path, beyond=44):
        self.assertTrue(harness.wait_until(lambda: harness.file_size(path) > beyond),
                        "the file stayed at %d bytes" % harness.file_size(path))

    def test_a_run_speaks_the_exact_lines_and_leaves_a_complete_wav(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)])
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        self.assertRegex(rec.next_line().rstrip(EOL), harness.DEVICE)
        self.assertEqual(rec.next_line(), b"LEVEL 0.000" + EOL)
        self.wait_for_growth(out, 44 + 16000)
        # While recording the header already describes what is on disk, at most a quarter
        # second behind it.
        head = harness.settled_wav_header(out)
        size = harness.file_size(out)  # after the header: the file only grows
        self.assertEqual(head["riffSize"], head["dataSize"] + 36)
        self.assertLessEqual(head["dataSize"], size - 44)
        self.assertGreater(head["dataSize"], 0)
        rec.send(b"STOP\n")
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0)
        self.assertEqual(stderr, harness.WARNING + EOL)
        self.check_lines(stdout, stopped_line(out))
        self.assertGreater(len(harness.check_complete_wav(out)), 0)

    def test_the_warning_comes_before_ready(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        code, both = harness.run_merged(["--output", harness.program_path(out)], stdin=b"STOP\n")
        self.assertEqual(code, 0)
        self.assertTrue(both.startswith(harness.WARNING + EOL + b"READY" + EOL), both)

    def test_commands_waiting_on_stdin(self):
        # Everything is written before the recorder starts and stdin then closes.
        cases = [
            (b"STOP\n", "STOP before READY is honoured at the loop's first check", True),
            (b"STOP\r\nCANCEL\n", "a parent that ends its lines with CR LF", True),
            (b"CANCEL", "the last line of input without a line feed", False),
            (b"", "stdin empty and closed: the parent has gone, the take is kept", True),
            (b"\n\nstop\n STOP\nSTOP \nSTOPPED\ncancel\nCANCEL \n",
             "only unrecognised lines before the end of input, which counts as STOP", True),
            (b"STOP\nCANCEL\n", "the first command wins", True),
            (b"CANCEL\n", "cancel deletes the take", False),
            (b"CANCEL\r\n", "cancel from a CR LF parent", False),
            (b"CANCEL\nSTOP\n", "the first command wins; the second is never read", False),
            (b"stop\nSTOP \n\nCANCEL\nSTOP\n", "ignored lines are not commands", False),
        ]
        folder = harness.temp_dir(self)
        for number, (stdin, reason, kept) in enumerate(cases):
            with self.subTest(reason, stdin=stdin):
                out = os.path.join(folder, "take%d.wav" % number)
                code, stdout, stderr = harness.run(["--output", harness.program_path(out)],
                                                   stdin=stdin)
                self.assertEqual(code, 0)
                self.assertEqual(stderr, harness.WARNING + EOL)
                levels = self.check_lines(stdout, stopped_line(out) if kept else b"CANCELLED")
                if levels:
                    self.assertEqual(levels[0], b"LEVEL 0.000")
                if kept:
                    harness.check_complete_wav(out)
                else:
                    self.assertFalse(os.path.exists(out), "a cancelled take must be deleted")

    def test_unrecognised_lines_leave_the_recording_running(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)])
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        rec.send(b"stop\n STOP\nSTOP \nStop\nSTOPPED\n\ncancel\n CANCEL\nCANCEL \n")
        self.wait_for_growth(out)
        size = harness.file_size(out)
        self.wait_for_growth(out, size)
        self.assertIsNone(rec.proc.poll(), "an unrecognised line ended the recording")
        rec.send(b"STOP\n")
        code, stdout, _ = rec.finish()
        self.assertEqual(code, 0)
        self.check_lines(stdout, stopped_line(out))
        self.assertGreater(len(harness.check_complete_wav(out)), (size - 44) // 2)

    def test_cancel_while_recording_deletes_the_file(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)])
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        self.wait_for_growth(out)
        rec.send(b"CANCEL\n")
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0)
        self.assertEqual(stderr, harness.WARNING + EOL)
        self.check_lines(stdout, b"CANCELLED")
        self.assertFalse(os.path.exists(out))

    def test_closing_stdin_while_recording_keeps_the_take(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)])
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        self.wait_for_growth(out)
        rec.close_stdin()
        code, stdout, _ = rec.finish()
        self.assertEqual(code, 0)
        self.check_lines(stdout, stopped_line(out))
        self.assertGreater(len(harness.check_complete_wav(out)), 0)

    def test_the_stopped_line_carries_the_path_as_given(self):
        out = os.path.join(harness.temp_dir(self), "my take (1).wav")
        code, stdout, _ = harness.run(["--output", harness.program_path(out)], stdin=b"STOP\n")
        self.assertEqual(code, 0)
        self.assertTrue(stdout.endswith(stopped_line(out) + EOL), stdout)
        harness.check_complete_wav(out)

    def test_an_existing_file_is_replaced_from_the_start(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        with open(out, "wb") as f:
            f.write(b"\x7f" * 200000)
        code, _, _ = harness.run(["--output", harness.program_path(out)], stdin=b"STOP\n")
        self.assertEqual(code, 0)
        harness.check_complete_wav(out)  # the length must match the header: nothing left over
        self.assertLess(harness.file_size(out), 200000)

    @unittest.skipIf(harness.ON_WINDOWS, "SIGPIPE exists only on POSIX")
    def test_a_parent_that_stops_reading_does_not_end_the_recording(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        proc = subprocess.Popen(harness.command(["--output", out]), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        self.assertTrue(select.select([proc.stdout], [], [], 10)[0], "no READY")
        self.assertEqual(proc.stdout.readline(), b"READY\n")
        proc.stdout.close()
        # A tone changes the level, so level lines go to the closed pipe while recording;
        # a few more ticks after the tone reached the file make sure some were written.
        tone = harness.play_tone(0.5)
        self.addCleanup(lambda: (tone.kill(), tone.wait()))
        harness.wait_until(lambda: proc.poll() is not None or loudest(out) > 8000)
        self.assertIsNone(proc.poll(), "the recorder died when its stdout broke")
        self.assertGreater(loudest(out), 8000, "the tone never reached the file")
        self.wait_for_growth(out, harness.file_size(out) + 6400)
        proc.stdin.write(b"STOP\n")
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=20), 0)
        self.assertEqual(proc.stderr.read(), harness.WARNING + b"\n")
        proc.stderr.close()
        harness.check_complete_wav(out)

    def test_no_capture_device_fails_the_start(self):
        # No PulseAudio to reach and no sound card: a start-up failure, never a recording of
        # silence. The client libraries tried on the way must not print on stderr either.
        runtime = tempfile.TemporaryDirectory(prefix="orlenda-e2e-runtime-")
        self.addCleanup(runtime.cleanup)
        out = os.path.join(harness.temp_dir(self), "take.wav")
        code, stdout, stderr = harness.run(
            ["--output", harness.program_path(out)], stdin=b"STOP\n",
            env={"XDG_RUNTIME_DIR": runtime.name, "PULSE_SERVER": "unix:/nonexistent"})
        self.assertEqual(code, 4)
        self.assertEqual(stdout, b"")
        self.assertRegex(stderr, rb"\AERROR capture device init failed: -[0-9]+" + EOL + rb"\Z")
        self.assertFalse(os.path.exists(out), "the file must be closed and removed")


SILENCE_WARNING = (b"WARNING the microphone delivers only silence; it may be muted or the wrong "
                   b"device")
# The only lines of the original protocol, each a regular expression of a whole line.
ORIGINAL_LINES = (rb"READY\Z", LEVEL.pattern, rb"ACTION (STOP|CANCEL)\Z", rb"STOPPED .+\Z",
                  rb"CANCELLED\Z")


class SpokenProtocol(unittest.TestCase):
    """What each command line gets on each stream: a parent that names no later protocol and
    gives no later option speaks the original one, and gets exactly its lines."""

    @staticmethod
    def mute(on):
        subprocess.run(["pactl", "set-source-mute", "mic.monitor", "1" if on else "0"],
                       check=True)

    def take(self, args, protocol, end, sound):
        """Records with `args` (the path appended), with the source muted ("muted") or a tone
        played while the recorder is told PAUSE ("paused tone"), and ends it with `end` (a
        command, or None for the end of input). Returns (lines, stderr, path)."""
        out = os.path.join(harness.temp_dir(self), "take.wav")
        self.mute(sound == "muted")
        self.addCleanup(self.mute, False)
        rec = harness.Recorder(args + ["--output", harness.program_path(out)], protocol=protocol)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        if sound == "muted":
            # Past the first 1.5 s of zeros, which a parent of protocol 2 is warned of.
            self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 2 * 32000))
        else:
            rec.send(b"PAUSE\n")
            tone = harness.play_tone_now(1.0, volume=0.5)
            tone.wait()
            self.assertTrue(harness.wait_until(lambda: loudest(out) > 8000, timeout=5),
                            "the tone played while told PAUSE is missing from the file")
        if end is None:
            rec.close_stdin()
        else:
            rec.send(end)
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0)
        return harness.output_lines(stdout), stderr, out

    def check_original(self, lines, stderr, last):
        self.assertEqual(lines[0], b"READY")
        self.assertEqual(lines[1], b"LEVEL 0.000", "the first tick writes the first level")
        self.assertRegex(lines[-1], last)
        for line in lines:
            self.assertTrue(any(re.match(p, line) for p in ORIGINAL_LINES),
                            "a line the original protocol lacks: %r" % line)
        self.assertEqual(lines.count(b"READY"), 1)
        self.assertRegex(stderr, rb"\A(" + re.escape(harness.WARNING + EOL) + rb")?\Z",
                         "only the overlay's warning may come")

    def test_each_command_line_gets_the_lines_of_its_protocol(self):
        rows = [
            # (why, options, protocol argument of the harness, sound, end, original lines?)
            ("only the path, a muted source, STOP", [], None, "muted", b"STOP\n", True),
            ("--protocol 1, PAUSE changes nothing, CANCEL", [], 1, "paused tone", b"CANCEL\n",
             True),
            ("only the path, the end of input", [], None, "paused tone", None, True),
            ("--protocol 2, a muted source", [], 2, "muted", b"STOP\n", False),
            ("an option of protocol 2 alone", ["--max-seconds", "60"], None, "muted", b"STOP\n",
             False),
        ]
        for why, options, protocol, sound, end, original in rows:
            with self.subTest(why):
                lines, stderr, out = self.take(options, protocol, end, sound)
                cancelled = end == b"CANCEL\n"
                last = rb"CANCELLED\Z" if cancelled else re.escape(stopped_line(out)) + rb"\Z"
                if original:
                    self.check_original(lines, stderr, last)
                else:
                    self.assertRegex(lines[1], harness.DEVICE)
                    self.assertRegex(lines[-2], rb"TAKE \{.*\}\Z")
                    self.assertIn(SILENCE_WARNING + EOL, stderr)
                if not cancelled:
                    harness.check_complete_wav(out)

    def test_a_take_that_ends_before_its_first_tick_writes_no_level_line(self):
        # The command waits on standard input before READY: the take ends at once, with
        # READY and the final line alone.
        for why, stdin, last in (("STOP", b"STOP\n", None), ("CANCEL", b"CANCEL\n", b"CANCELLED"),
                                 ("the end of input", b"", None)):
            with self.subTest(why):
                out = os.path.join(harness.temp_dir(self), "take.wav")
                code, stdout, _ = harness.run(["--output", harness.program_path(out)],
                                              stdin=stdin, protocol=None)
                self.assertEqual(code, 0)
                self.assertEqual(harness.output_lines(stdout),
                                 [b"READY", last or stopped_line(out)])

    def test_protocol_1_with_a_later_option_is_refused_before_any_file(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        for args in (["--protocol", "1", "--device", "mic2.monitor"], ["--protocol", "3"],
                     ["--protocol"]):
            with self.subTest(args):
                code, stdout, stderr = harness.run(
                    ["--output", harness.program_path(out)] + args, stdin=b"STOP\n",
                    protocol=None)
                self.assertEqual(code, 2)
                self.assertEqual(stdout, b"")
                self.assertEqual(stderr, b"ERROR invalid value for --protocol" + EOL)
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
