"""Start-up end to end: the command line, the output file's failures, the capture device's
failures through orlenda-fault-recorder, and what the Windows executable links against."""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EOL = harness.EOL


# The original protocol's command line: a parent that names no protocol (a named protocol 2
# refuses an unknown or a repeated option instead, as api_e2e checks).
class CommandLine(unittest.TestCase):
    def test_no_usable_path_ends_with_exit_2(self):
        folder = harness.temp_dir(self)
        good = harness.program_path(os.path.join(folder, "take.wav"))
        cases = [
            ([], "no arguments at all"),
            (["--output"], "the option with nothing after it"),
            (["take.wav", "--output"], "the option as the last argument is never examined"),
            (["--output", ""], "an empty value counts as missing"),
            (["--output", "", "--output", good], "empty: a later option is not looked at"),
            (["--OUTPUT", good], "case matters"),
            (["--output=" + good], "the option joined to its value is another argument"),
            (["-output", good], "one dash short"),
            (["--output ", good], "a trailing space makes it longer"),
            ([good], "a bare path"),
        ]
        for args, reason in cases:
            with self.subTest(reason, args=args):
                code, stdout, stderr = harness.run(args, stdin=b"STOP\n", protocol=None)
                self.assertEqual(code, 2)
                self.assertEqual(stdout, b"")
                self.assertEqual(stderr, b"ERROR missing --output path" + EOL)
                self.assertEqual(os.listdir(folder), [], "no file may be created")

    def test_the_value_is_taken_whatever_it_looks_like(self):
        folder = harness.temp_dir(self)
        code, stdout, stderr = harness.run_in(folder, ["--output", "--output"], stdin=b"STOP\n")
        self.assertEqual(code, 0, stderr)
        self.assertTrue(stdout.endswith(EOL + b"STOPPED --output" + EOL), stdout)
        self.assertEqual(os.listdir(folder), ["--output"])
        harness.check_complete_wav(os.path.join(folder, "--output"))

    def test_the_first_option_wins_and_other_arguments_are_ignored(self):
        folder = harness.temp_dir(self)
        first, second = os.path.join(folder, "first.wav"), os.path.join(folder, "second.wav")
        args = ["--verbose", "--output", harness.program_path(first), "extra",
                "--output", harness.program_path(second), "--output"]
        code, stdout, stderr = harness.run(args, stdin=b"STOP\n", protocol=None)
        self.assertEqual(code, 0)
        self.assertEqual(stderr, harness.WARNING + EOL)
        self.assertTrue(stdout.endswith(b"STOPPED " + harness.program_path(first).encode() + EOL))
        self.assertEqual(os.listdir(folder), ["first.wav"])
        harness.check_complete_wav(first)


class OutputFile(unittest.TestCase):
    def test_the_library_code_for_a_file_that_cannot_be_created_is_passed_on(self):
        # The same situations give different codes on the two platforms, each the library's
        # own mapping of the system's error: the recorder must print it as it came.
        folder = harness.temp_dir(self)
        existing = os.path.join(folder, "existing folder")
        os.mkdir(existing)
        cases = [
            (os.path.join(folder, "missing", "take.wav"), -7, -7, "a folder that does not exist"),
            (existing, -15, -6, "a folder: is-a-directory natively, access denied on Windows"),
            (os.path.join(folder, "n" * 300 + ".wav"), -12, -7,
             "a name longer than a file system allows: its own code natively; under Wine the "
             "wide-character open reports the name not found"),
        ]
        for path, linux_code, windows_code, reason in cases:
            with self.subTest(reason):
                code, stdout, stderr = harness.run(["--output", harness.program_path(path)],
                                                   stdin=b"STOP\n")
                number = windows_code if harness.ON_WINDOWS else linux_code
                self.assertEqual(code, 3)
                self.assertEqual(stdout, b"")
                self.assertEqual(stderr, b"ERROR encoder init failed: %d" % number + EOL)
        self.assertEqual(sorted(os.listdir(folder)), ["existing folder"])
        self.assertTrue(os.path.isdir(existing), "exit 3 must not try to remove the path")

    @unittest.skipUnless(harness.ON_WINDOWS, "only Windows holds the file open without sharing")
    def test_a_take_in_progress_cannot_be_opened_by_a_second_recorder(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        first = harness.Recorder(["--output", harness.program_path(out)])
        self.addCleanup(first.kill)
        self.assertEqual(first.next_line(), b"READY" + EOL)
        code, stdout, stderr = harness.run(["--output", harness.program_path(out)], stdin=b"STOP\n")
        self.assertEqual((code, stdout), (3, b""))
        self.assertEqual(stderr, b"ERROR encoder init failed: -1" + EOL)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44))
        first.send(b"STOP\n")
        code, stdout, _ = first.finish()
        self.assertEqual(code, 0)
        self.assertTrue(stdout.endswith(b"STOPPED " + harness.program_path(out).encode() + EOL))
        self.assertGreater(len(harness.check_complete_wav(out)), 0,
                           "the failed second start must leave the first take alone")


class CaptureDevice(unittest.TestCase):
    def test_a_device_failure_removes_the_file_and_passes_the_code_on(self):
        folder = harness.temp_dir(self)
        cases = [
            (["--fail-init", "-400"], 4, "capture device init failed: -400", "init, negative"),
            (["--fail-init", "7"], 4, "capture device init failed: 7", "init, positive: no sign"),
            (["--fail-start", "-402"], 5, "capture device start failed: -402", "start, negative"),
            (["--fail-start", "345"], 5, "capture device start failed: 345", "start, positive"),
            # A server that stops answering between the device's opening and its start.
            (["--hang-start", "0"], 7, "capture device delivered no audio",
             "a start that never returns"),
        ]
        for number, (fault, exit_code, line, reason) in enumerate(cases):
            with self.subTest(reason):
                out = os.path.join(folder, "take%d.wav" % number)
                with open(out, "wb") as f:
                    f.write(b"an older take")
                args = fault + ["--output", harness.program_path(out)]
                code, stdout, stderr = harness.run(args, stdin=b"STOP\n", exe=harness.FAULT_EXE)
                self.assertEqual(code, exit_code)
                self.assertEqual(stdout, b"")
                # The seam's own notes aside, which the native build's quiet opening hides.
                said = b"".join(l for l in stderr.splitlines(True)
                                if not l.startswith(b"fault recorder:"))
                self.assertEqual(said, b"ERROR " + line.encode() + EOL)
                # Under Wine a file still held open without sharing cannot be deleted: gone
                # means closed first, then removed.
                self.assertFalse(os.path.exists(out), "the file must be closed and removed")

    def test_without_a_fault_the_seam_records_as_usual(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        code, stdout, stderr = harness.run(["--output", harness.program_path(out)],
                                           stdin=b"STOP\n", exe=harness.FAULT_EXE)
        self.assertEqual(code, 0)
        self.assertEqual(stderr, harness.WARNING + EOL)
        self.assertTrue(stdout.endswith(b"STOPPED " + harness.program_path(out).encode() + EOL))
        harness.check_complete_wav(out)


class EarlySignals(unittest.TestCase):
    # Natively the file is created some 5 to 15 ms after the start; under Wine, where only SIGINT
    # reaches the program (as Ctrl-C) and Wine's own start comes first, far later.
    MOMENTS = [i * (0.04 if harness.ON_WINDOWS else 0.0025) for i in range(21)]
    SIGNALS = [signal.SIGINT] if harness.ON_WINDOWS else [signal.SIGTERM, signal.SIGINT,
                                                          signal.SIGHUP]

    def test_a_signal_at_any_moment_of_the_start_leaves_a_complete_take_or_no_file(self):
        # Which of the two comes depends on the moment and on the machine's speed; a file that
        # is there but no complete WAV (a 0- or 44-byte one) never may.
        folder = harness.temp_dir(self)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        for number in self.SIGNALS:
            for at in self.MOMENTS:
                with self.subTest(signal=number, moment=at):
                    out = os.path.join(folder, "take-%d-%d.wav" % (number, at * 10000))
                    proc = subprocess.Popen(harness.command(["--output", harness.program_path(out)]),
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, env=env)
                    self.addCleanup(lambda p=proc: p.poll() is None and (p.kill(), p.wait()))
                    time.sleep(at)
                    proc.send_signal(number)
                    proc.wait(timeout=20)  # standard input stays open: the signal ends it
                    stdout, stderr = proc.communicate()
                    harness.check_no_sanitizer_report(stderr)
                    if os.path.exists(out):
                        harness.check_complete_wav(out)
                        self.assertEqual(proc.returncode, 0, stderr)
                        lines = harness.output_lines(stdout)
                        self.assertEqual((lines[0], lines[-1]),
                                         (b"READY", b"STOPPED " + harness.program_path(out).encode()))
                    else:
                        # Ended by the signal before the file, or handled but no audio came
                        # within the second that a stop waits for (7). Under Wine the system's
                        # own Ctrl-C handling before the recorder's ends the process with 0.
                        self.assertEqual(stdout, b"", "READY, but no take")
                        ended = (-number, 7, 0) if harness.ON_WINDOWS else (-number, 7)
                        self.assertIn(proc.returncode, ended, stderr)


@unittest.skipUnless(harness.ON_WINDOWS, "the Windows executable's imports")
class Imports(unittest.TestCase):
    SYSTEM = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "ole32.dll",
              "oleaut32.dll", "advapi32.dll", "shell32.dll", "winmm.dll", "avrt.dll",
              "dwmapi.dll", "uxtheme.dll", "comctl32.dll", "ucrtbase.dll", "ntdll.dll"}

    def test_only_windows_system_dlls_are_imported(self):
        objdump = shutil.which("x86_64-w64-mingw32-objdump")
        self.assertIsNotNone(objdump, "binutils-mingw-w64-x86-64 is not installed")
        for exe in (harness.EXE, harness.FAULT_EXE):
            with self.subTest(exe=os.path.basename(exe)):
                dump = subprocess.run([objdump, "-p", exe], capture_output=True, check=True).stdout
                dlls = re.findall(rb"DLL Name: (\S+)", dump)
                self.assertIn(b"KERNEL32.dll", dlls)
                foreign = [d for d in dlls
                           if d.decode().lower() not in self.SYSTEM
                           and not d.lower().startswith(b"api-ms-win-")]
                self.assertEqual(foreign, [], "DLLs that Windows does not ship")


if __name__ == "__main__":
    unittest.main()
