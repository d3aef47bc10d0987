"""The example parents in examples/ (Python and Node) driving the recorder as an app would:
natively, and the Windows build under Wine through wine_recorder.sh. Where the real
recorder cannot be made to click its overlay or to hang, fake_recorder.py stands in."""

import os
import re
import shutil
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
NODE = shutil.which("node") or shutil.which("nodejs")
EXAMPLES = [
    ("python", [sys.executable, os.path.join(ROOT, "examples", "python", "dictate.py")]),
    ("node", [NODE or "node", os.path.join(ROOT, "examples", "node", "dictate.mjs")]),
]
FAKE = os.path.join(HERE, "fake_recorder.py")
FINISH_TIMEOUT = 5.0  # the examples' own


def recorder():
    """The recorder as the examples are to start it: a path to one executable."""
    return os.path.join(HERE, "wine_recorder.sh") if harness.ON_WINDOWS else harness.EXE


class Example:
    """One run of an example parent with pipes on its streams; its output is read as it
    comes, so that a test can wait for a line before typing on its standard input."""

    def __init__(self, test, argv, env=None):
        child_env = dict(os.environ)
        child_env.pop("DISPLAY", None)  # no overlay: tests must not share one screen
        child_env.update(env or {})
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, env=child_env)
        test.addCleanup(self.kill)
        self.output = bytearray()
        self._reader = threading.Thread(
            target=harness.drain, args=(self.proc, self.proc.stdout, self.output.extend),
            daemon=True)
        self._reader.start()

    def text(self):
        return bytes(self.output).decode("utf-8", "replace")

    def wait_for_text(self, pattern, timeout=20.0):
        return harness.wait_until(lambda: re.search(pattern, self.text()), timeout)

    def type(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def finish(self, timeout=40.0):
        """Waits for the exit; returns (exit code, everything it printed). Its standard
        input stays open until then, as a terminal's does when nobody types."""
        code = self.proc.wait(timeout=timeout)
        self._reader.join(timeout)
        self.proc.stdin.close()
        self.proc.stdout.close()
        return code, self.text()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def levels(text):
    return [float(value) for value in re.findall(r"level (\d\.\d{3}) \[", text)]


class WithTheRecorder(unittest.TestCase):
    def test_a_timed_take_of_a_tone_is_saved_and_its_level_shown(self):
        for name, example in EXAMPLES:
            with self.subTest(name):
                out = os.path.join(harness.temp_dir(self), "take.wav")
                # One tone at a time: two of them would add up to any level, by their phases.
                tone = harness.play_tone_now(6, volume=0.5)
                try:
                    run = Example(self, example + ["--recorder", recorder(), "--seconds", "2",
                                                   out])
                    code, text = run.finish()
                finally:
                    tone.kill()
                    tone.wait()
                self.assertEqual(code, 0, text)
                self.assertRegex(text, r"using orlenda-recorder \d+\.\d+\.\d+ \(protocol 2\)")
                self.assertIn("saved " + harness.program_path(out), text)
                self.assertTrue(any(level > 0.4 for level in levels(text)), text)
                seconds = len(harness.check_complete_wav(out)) / 16000.0
                self.assertGreater(seconds, 1.5, "stopped early")

    def test_the_streamed_audio_is_written_and_compared_with_the_file(self):
        for name, example in EXAMPLES:
            with self.subTest(name):
                folder = harness.temp_dir(self)
                out, raw = os.path.join(folder, "take.wav"), os.path.join(folder, "take.raw")
                tone = harness.play_tone_now(4, volume=0.3)
                try:
                    run = Example(self, example + ["--recorder", recorder(), "--seconds", "1.5",
                                                   "--stream", raw, out])
                    code, text = run.finish()
                finally:
                    tone.kill()
                    tone.wait()
                self.assertEqual(code, 0, text)
                samples = harness.check_complete_wav(out)
                self.assertIn("stream: %s holds the file's %d samples" % (raw, len(samples)),
                              text)
                with open(raw, "rb") as f:
                    self.assertEqual(f.read(), samples.tobytes())

    def test_the_microphones_are_listed_and_the_chosen_one_is_named(self):
        second = 'Monitor of Zweites Mikrofon "Zoë"'
        for name, example in EXAMPLES:
            with self.subTest(name):
                code, text = Example(self, example + ["--recorder", recorder(),
                                                      "--list-devices"]).finish()
                self.assertEqual(code, 0, text)
                listed = re.search(r"^  %s \(id (.+)\)$" % re.escape(second), text, re.M)
                self.assertTrue(listed, text)
                self.assertEqual(len(re.findall(r"^\* ", text, re.M)), 1, text)
                out = os.path.join(harness.temp_dir(self), "take.wav")
                run = Example(self, example + ["--recorder", recorder(), "--seconds", "1",
                                               "--device", listed.group(1), out])
                code, text = run.finish()
                self.assertEqual(code, 0, text)
                self.assertIn("recording from %s (id %s)" % (second, listed.group(1)), text)
                self.assertIn("saved " + harness.program_path(out), text)

    def test_enter_stops_the_take(self):
        for name, example in EXAMPLES:
            with self.subTest(name):
                out = os.path.join(harness.temp_dir(self), "take.wav")
                run = Example(self, example + ["--recorder", recorder(), out])
                self.assertTrue(run.wait_for_text(r"level \d"), run.text())
                run.type(b"\n")
                code, text = run.finish()
                self.assertEqual(code, 0, text)
                self.assertIn("saved " + harness.program_path(out), text)
                harness.check_complete_wav(out)

    def test_a_session_records_numbered_takes_until_q(self):
        for name, example in EXAMPLES:
            with self.subTest(name):
                folder = harness.temp_dir(self)
                out = os.path.join(folder, "take.wav")
                # One tone at a time: two of them would add up to any level, by their phases.
                tone = harness.play_tone_now(30, volume=0.5)
                try:
                    code, text = self.two_takes_then_q(example, folder, out)
                finally:
                    tone.kill()
                    tone.wait()
                self.assertEqual(code, 0, text)
                self.assertIn("session ended", text)
                self.assertTrue(any(level > 0.4 for level in levels(text)), text)
                self.assertEqual(sorted(os.listdir(folder)), ["take-1.wav", "take-2.wav"])
                for number in (1, 2):
                    samples = harness.check_complete_wav(
                        os.path.join(folder, "take-%d.wav" % number))
                    self.assertGreater(max(samples), 10000, "the tone is in take %d" % number)

    def two_takes_then_q(self, example, folder, out):
        run = Example(self, example + ["--recorder", recorder(), "--session", out])
        for number in (1, 2):
            self.assertTrue(run.wait_for_text(r"ready: press Enter to start take %d," % number),
                            run.text())
            run.type(b"\n")
            self.assertTrue(run.wait_for_text(r"recording take %d into " % number), run.text())
            # A steady tone gives one LEVEL line: half a second in the file is what is waited for.
            path = os.path.join(folder, "take-%d.wav" % number)
            self.assertTrue(harness.wait_until(lambda: harness.file_size(path) > 44 + 16000),
                            run.text())
            # The first take ends on Enter, the second with the session, on q.
            run.type(b"\n" if number == 1 else b"q\n")
            self.assertTrue(run.wait_for_text(re.escape("saved " + path)), run.text())
        return run.finish()

    def test_a_failed_start_is_reported_in_words_with_the_exit_code(self):
        no_server = harness.temp_dir(self)  # a runtime folder with no audio server in it
        cases = [
            ("a missing folder", os.path.join("missing", "take.wav"), {}, 3,
             ["recorder error: ERROR encoder init failed: -7 (the folder does not exist)",
              "recorder exit code 3: the output file could not be created"]),
            ("a folder as the path", "sub", {}, 3,
             ["recorder error: ERROR encoder init failed: %s" % (
                 "-6 (access denied, or on Windows a folder)" if harness.ON_WINDOWS
                 else "-15 (the path is a folder)"),
              "recorder exit code 3: the output file could not be created"]),
            ("no capture device", "take.wav",
             {"XDG_RUNTIME_DIR": no_server, "PULSE_SERVER": "unix:/nonexistent"}, 4,
             ["recorder error: ERROR capture device init failed: -",
              "recorder exit code 4: no capture device could be opened"]),
        ]
        for name, example in EXAMPLES:
            for reason, relative, env, exit_code, says in cases:
                with self.subTest(name, reason=reason):
                    folder = harness.temp_dir(self)
                    out = os.path.join(folder, relative)
                    if relative == "sub":
                        os.mkdir(out)
                    run = Example(self, example + ["--recorder", recorder(), "--seconds", "2",
                                                   out], env)
                    code, text = run.finish()
                    self.assertEqual(code, exit_code, text)
                    for line in says:
                        self.assertIn(line, text)
                    self.assertNotIn("saved", text)
                    self.assertEqual(os.listdir(folder), ["sub"] if relative == "sub" else [],
                                     "no file may be left")


@unittest.skipIf(harness.ON_WINDOWS, "the stand-in is the same for both builds")
class WithAStandIn(unittest.TestCase):
    def start(self, example, script, args):
        folder = harness.temp_dir(self)
        out, log = os.path.join(folder, "take.wav"), os.path.join(folder, "commands")
        env = {"FAKE_SCRIPT": script, "FAKE_LOG": log}
        return Example(self, example + ["--recorder", FAKE] + args + [out], env), out, log

    def test_an_overlay_click_gets_the_command_that_the_app_maps_it_to(self):
        cases = [
            ("ACTION STOP", "STOP\n", "saved ", True),
            ("ACTION CANCEL", "CANCEL\n", "cancelled: the recording was deleted", False),
        ]
        for name, example in EXAMPLES:
            for action, command, says, kept in cases:
                with self.subTest(name, action=action):
                    run, out, log = self.start(example, action, [])
                    code, text = run.finish()
                    self.assertEqual(code, 0, text)
                    self.assertIn(says, text)
                    with open(log) as f:
                        self.assertEqual(f.read(), command, "one command, once")
                    self.assertEqual(os.path.exists(out), kept)

    def test_a_recorder_that_never_answers_is_killed_only_after_the_time_out(self):
        for name, example in EXAMPLES:
            with self.subTest(name):
                run, out, log = self.start(example, "hang", ["--seconds", "0.2"])
                self.assertTrue(harness.wait_until(lambda: harness.file_size(log) > 0),
                                "no command sent")
                sent = time.monotonic()
                code, text = run.finish()
                self.assertGreaterEqual(time.monotonic() - sent, FINISH_TIMEOUT - 0.5, text)
                self.assertEqual(code, 1, text)
                self.assertIn("did not finish within 5 s and was killed", text)
                with open(log) as f:
                    self.assertEqual(f.read(), "STOP\n")


if __name__ == "__main__":
    if NODE is None:
        sys.exit("node is not installed (scripts/bootstrap.sh installs nodejs)")
    unittest.main()
