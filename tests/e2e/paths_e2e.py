"""Any path records: names outside the ANSI code page and paths past MAX_PATH under Wine,
and what the STOPPED line then carries. Natively a path is bytes and every row must simply
work, with the line carrying the bytes as given."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EOL = harness.EOL


class AnyPath(unittest.TestCase):
    def record(self, out, stdin=b"STOP\n"):
        code, stdout, stderr = harness.run(["--output", harness.program_path(out)], stdin=stdin)
        self.assertEqual((code, stderr), (0, harness.WARNING + EOL), stdout)
        return harness.output_lines(stdout)[-1]

    def test_names_outside_the_code_page_record_under_exactly_that_name(self):
        folder = os.path.join(harness.temp_dir(self), "\u0410\u043d\u0442\u043e\u043d")
        os.mkdir(folder)
        out = os.path.join(folder, "\u30c6\u30b9\u30c8.wav")
        last = self.record(out)
        # Natively the bytes given; on Windows UTF-8, the only encoding that holds them.
        self.assertEqual(last, b"STOPPED " + harness.program_path(out).encode("utf-8"))
        self.assertEqual(os.listdir(folder), ["\u30c6\u30b9\u30c8.wav"])
        harness.check_complete_wav(out)

    @unittest.skipUnless(harness.ON_WINDOWS, "the ANSI code page is Windows'")
    def test_a_name_the_code_page_holds_keeps_its_ansi_bytes(self):
        out = os.path.join(harness.temp_dir(self), "zo\u00eb.wav")
        last = self.record(out)
        self.assertEqual(last, b"STOPPED " + harness.program_path(out).encode("cp1252"))
        harness.check_complete_wav(out)

    def test_cancel_deletes_a_name_outside_the_code_page(self):
        folder = os.path.join(harness.temp_dir(self), "\u0410\u043d\u0442\u043e\u043d")
        os.mkdir(folder)
        out = os.path.join(folder, "\u30c6\u30b9\u30c8.wav")
        self.assertEqual(self.record(out, stdin=b"CANCEL\n"), b"CANCELLED")
        self.assertEqual(os.listdir(folder), [])

    def test_a_path_past_max_path_records_and_is_cancelled(self):
        folder = harness.temp_dir(self)
        for part in range(5):
            folder = os.path.join(folder, "%d" % part + "d" * 59)
        os.makedirs(folder)
        out = os.path.join(folder, "take.wav")
        self.assertGreater(len(harness.program_path(out)), 320)
        self.assertEqual(self.record(out), b"STOPPED " + harness.program_path(out).encode())
        harness.check_complete_wav(out)
        self.assertEqual(self.record(out, stdin=b"CANCEL\n"), b"CANCELLED")
        self.assertFalse(os.path.exists(out))


REPOSITORY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


@unittest.skipIf(harness.ON_WINDOWS, "the record command's native run")
class RecordCommand(unittest.TestCase):
    def test_a_relative_path_names_a_file_in_the_callers_folder(self):
        # The command in a copy of the repository whose set-up steps do nothing, so that only
        # its own path handling runs, with the recorder under test.
        root = harness.temp_dir(self)
        repo = os.path.join(root, "repo")
        os.makedirs(os.path.join(repo, "scripts"))
        os.makedirs(os.path.join(repo, "build", "linux"))
        shutil.copy(os.path.join(REPOSITORY, "scripts", "record.sh"),
                    os.path.join(repo, "scripts"))
        with open(os.path.join(repo, "scripts", "bootstrap.sh"), "w") as f:
            f.write("exit 0\n")
        os.symlink(harness.EXE, os.path.join(repo, "build", "linux", "orlenda-recorder"))
        tools = os.path.join(root, "tools")
        os.mkdir(tools)
        with open(os.path.join(tools, "cmake"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(tools, "cmake"), 0o755)
        caller = os.path.join(root, "elsewhere")
        os.mkdir(caller)
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env["PATH"] = tools + os.pathsep + env["PATH"]
        done = subprocess.run(["bash", os.path.join(repo, "scripts", "record.sh"), "take.wav"],
                              cwd=caller, input=b"STOP\n", capture_output=True, env=env,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        out = os.path.join(caller, "take.wav")
        self.assertTrue(done.stdout.endswith(b"STOPPED " + out.encode() + b"\n"), done.stdout)
        harness.check_complete_wav(out)
        self.assertFalse(os.path.exists(os.path.join(repo, "take.wav")))


if __name__ == "__main__":
    unittest.main()
