"""Which bundled executable the Python package picks, by sys.platform and
platform.machine(), and the error at import anywhere it has none."""

import os
import subprocess
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, os.pardir)
SOURCES = os.path.normpath(os.path.join(ROOT, "packages", "python"))
sys.path.insert(0, SOURCES)
from orlenda_recorder._platform import executable_for  # noqa: E402


class Selection(unittest.TestCase):
    def test_each_supported_platform_gets_its_own_executable_and_every_other_one_none(self):
        cases = [
            ("linux", "x86_64", os.path.join("linux-x64", "orlenda-recorder")),
            ("win32", "AMD64", os.path.join("win32-x64", "orlenda-recorder.exe")),
            ("win32", "x86", None),
            ("win32", "ARM64", None),
            ("linux", "aarch64", None),
            ("darwin", "x86_64", None),
            ("darwin", "arm64", None),
        ]
        for system, machine, expected in cases:
            with self.subTest(system=system, machine=machine):
                self.assertEqual(executable_for(system, machine), expected)

    def test_the_import_fails_with_the_platform_named_where_there_is_no_executable(self):
        script = ("import platform, sys; sys.platform = 'darwin'; platform.machine = lambda: 'arm64'\n"
                  "try:\n    import orlenda_recorder\nexcept ImportError as e:\n    print(e)\n")
        run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                             env=dict(os.environ, PYTHONPATH=SOURCES))
        self.assertEqual(run.stdout.strip(), "orlenda_recorder has no recorder for darwin on arm64: "
                         "it ships linux-x64 and win32-x64 only", run.stderr)

    def test_on_windows_the_windows_executable_is_started_with_no_console_window(self):
        script = ("import platform, subprocess, sys; sys.platform = 'win32'; platform.machine = lambda: 'AMD64'\n"
                  "subprocess.CREATE_NO_WINDOW = 0x08000000\n"
                  "import orlenda_recorder, orlenda_recorder._command as c\n"
                  "seen = {}\n"
                  "def popen(argv, **kw): seen.update(kw, argv=argv); raise OSError('stop here')\n"
                  "subprocess.Popen = popen\n"
                  "try:\n    c.start(orlenda_recorder.EXECUTABLE, [], None)\nexcept Exception:\n    pass\n"
                  "print(seen['argv'][0]); print(seen['creationflags'])\n")
        run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                             env=dict(os.environ, PYTHONPATH=SOURCES))
        executable, flags = run.stdout.split()
        self.assertTrue(executable.endswith(os.path.join("bin", "win32-x64", "orlenda-recorder.exe")), run.stderr)
        self.assertEqual(int(flags), 0x08000000)


if __name__ == "__main__":
    unittest.main()
