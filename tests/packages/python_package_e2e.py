"""The Python wheel as an app gets it: the file that the packages target makes, installed
with pip from that file alone (no index) into a fresh venv of Debian's Python, then driven
against the real recorder and the test PulseAudio. The Windows build is driven the same way
under Wine through wine_recorder.sh; the package's own Windows path is held to the same
protocol by that run and by its unit tests."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))
import harness  # noqa: E402

WHEEL = os.environ.get("ORLENDA_PYTHON_WHEEL", "")
SYSTEM_PYTHON = os.environ.get("ORLENDA_SYSTEM_PYTHON") or "/usr/bin/python3"
APP = os.path.join(HERE, "python", "app.py")
FAKE = os.path.join(HERE, os.pardir, "e2e", "fake_recorder.py")


def recorder_env():
    if harness.ON_WINDOWS:
        return {"ORLENDA_RECORDER": os.path.join(HERE, os.pardir, "e2e", "wine_recorder.sh")}
    return {}


def recorder_knows(option):
    _, out, _ = harness.run(["--help"], protocol=None)
    return re.search(rb"\s%s[\s,]" % re.escape(option.encode()), out) is not None


class Venv:
    folder = None

    @classmethod
    def python(cls):
        if not cls.folder:
            cls.folder = tempfile.mkdtemp(prefix="orlenda-scratch-python-")
            subprocess.run([SYSTEM_PYTHON, "-m", "venv", cls.folder], check=True, capture_output=True, timeout=120)
            subprocess.run([os.path.join(cls.folder, "bin", "pip"), "install", "--no-index", "--no-deps",
                            "--disable-pip-version-check", WHEEL], check=True, capture_output=True, timeout=120)
        return os.path.join(cls.folder, "bin", "python")


def app_env(env=None):
    child_env = dict(os.environ)
    child_env.pop("DISPLAY", None)
    child_env.pop("PYTHONUNBUFFERED", None)  # as in CI: the app's lines must come through anyway
    child_env.pop("PYTHONPATH", None)
    child_env.update(recorder_env())
    child_env.update(env or {})
    return child_env


def run_app(test, scenario, folder, env=None, timeout=60):
    done = subprocess.run([Venv.python(), APP, scenario, folder], env=app_env(env), capture_output=True,
                          timeout=timeout, cwd=folder)
    test.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
    lines = done.stdout.decode().splitlines()
    test.assertEqual(len(lines), 1, done.stdout)
    return json.loads(lines[0])


def check_take(test, result, path, named=None):
    # The path as the recorder names it: under Wine a single run's is the Z: path that
    # wine_recorder.sh gave it, a session's the one in START.
    test.assertEqual(result["path"], named or harness.program_path(path))
    samples = harness.check_complete_wav(path)
    test.assertAlmostEqual(result["take"]["seconds"], len(samples) / 16000.0, delta=0.0011)
    return samples


def text_section(exe):
    """The code of a Windows executable (bytes, or a path), which stripping leaves as it is:
    the one inside the package is the cross-built one."""
    with tempfile.TemporaryDirectory() as folder:
        if isinstance(exe, bytes):
            with open(os.path.join(folder, "in.exe"), "wb") as f:
                f.write(exe)
            exe = f.name
        out = os.path.join(folder, "text")
        subprocess.run(["x86_64-w64-mingw32-objcopy", "-O", "binary", "--only-section=.text", exe, out],
                       check=True)
        with open(out, "rb") as f:
            return f.read()


def process_gone(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ")[-1].startswith("Z")
    except FileNotFoundError:
        return True


class TheWheel(unittest.TestCase):
    def test_it_holds_both_executables_the_types_and_the_version(self):
        with zipfile.ZipFile(WHEEL) as wheel:
            names = wheel.namelist()
            linux = wheel.getinfo("orlenda_recorder/bin/linux-x64/orlenda-recorder")
            windows = wheel.read("orlenda_recorder/bin/win32-x64/orlenda-recorder.exe")
            metadata = wheel.read("orlenda_recorder-%s.dist-info/METADATA" % os.environ["ORLENDA_VERSION"])
        self.assertIn("orlenda_recorder/py.typed", names)
        self.assertTrue((linux.external_attr >> 16) & 0o111, "the Linux recorder is executable")
        self.assertIn(b"\nVersion: %s\n" % os.environ["ORLENDA_VERSION"].encode(), metadata)
        self.assertNotIn(b"Requires-Dist", metadata)
        self.assertEqual(text_section(windows), text_section(os.environ["ORLENDA_WINDOWS_EXE"]))

    def test_it_installs_with_pip_from_the_file_alone_and_keeps_the_recorder_executable(self):
        done = subprocess.run([Venv.python(), "-c", "import orlenda_recorder as o, os; "
                               "print(o.__version__, os.access(o.EXECUTABLE, os.X_OK))"],
                              capture_output=True, text=True, env=app_env())
        self.assertEqual(done.stdout.split(), [os.environ["ORLENDA_VERSION"], "True"], done.stderr)

    @unittest.skipIf(harness.ON_WINDOWS, "the types are the same for both builds")
    def test_an_app_using_the_types_passes_mypy_strict_against_the_installed_package(self):
        done = subprocess.run([SYSTEM_PYTHON, "-m", "mypy", "--strict", "--no-incremental",
                               "--python-executable", Venv.python(), APP], capture_output=True, text=True,
                              cwd=tempfile.gettempdir(), timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


class WithTheRecorder(unittest.TestCase):
    def test_the_devices_are_listed(self):
        seen = run_app(self, "devices", harness.temp_dir(self))
        self.assertGreater(len(seen["devices"]), 1)
        self.assertEqual(sum(device["default"] for device in seen["devices"]), 1)
        self.assertEqual(seen["version"]["protocol"], 2)

    def test_a_take_of_a_tone_is_kept_with_its_account(self):
        folder = harness.temp_dir(self)
        tone = harness.play_tone_now(8, volume=0.5)
        try:
            seen = run_app(self, "stop", folder)
        finally:
            harness.stop_sound(tone)
        samples = check_take(self, seen["result"], os.path.join(folder, "take.wav"))
        self.assertGreater(len(samples), 16000)
        self.assertGreater(max(samples), 10000)
        self.assertTrue(any(level > 0.4 for level in seen["levels"]), seen["levels"])
        self.assertEqual(len(seen["devices"]), 1)
        self.assertIn("take", seen["kinds"])

    def test_a_cancelled_take_leaves_no_file(self):
        folder = harness.temp_dir(self)
        self.assertEqual(run_app(self, "cancel", folder), {"cancelled": True, "ended": True})
        self.assertEqual(os.listdir(folder), [])

    def test_a_session_records_two_takes_and_one_into_a_missing_folder_fails(self):
        folder = harness.temp_dir(self)
        tone = harness.play_tone_now(15, volume=0.5)
        try:
            seen = run_app(self, "session", folder)
        finally:
            harness.stop_sound(tone)
        self.assertEqual(len(seen["results"]), 2)
        for number, result in enumerate(seen["results"], 1):
            samples = check_take(self, result, os.path.join(folder, "take-%d.wav" % number),
                                         os.path.join(folder, "take-%d.wav" % number))
            self.assertIn("preroll", result["take"])
            self.assertGreater(max(samples), 10000)
        self.assertEqual(seen["missing"]["reason"], "file")
        self.assertEqual(sorted(os.listdir(folder)), ["take-1.wav", "take-2.wav"])

    def test_a_streamed_take_delivers_the_samples_of_its_file(self):
        if not recorder_knows("--stream"):
            self.skipTest("this recorder has no --stream yet")
        folder = harness.temp_dir(self)
        tone = harness.play_tone_now(8, volume=0.5)
        try:
            seen = run_app(self, "stream", folder)
        finally:
            harness.stop_sound(tone)
        samples = check_take(self, seen["result"], os.path.join(folder, "take.wav"))
        with open(os.path.join(folder, "stream.raw"), "rb") as f:
            self.assertEqual(f.read(), samples.tobytes())
        frame = 0
        for first, count, rate in seen["frames"]:
            self.assertEqual((first, rate), (frame, 16000))
            frame += count

    def test_a_path_in_a_missing_folder_raises_with_the_reason_file(self):
        folder = harness.temp_dir(self)
        seen = run_app(self, "bad-path", folder)
        for when in ("ready", "stop"):
            self.assertEqual(seen[when]["reason"], "file")
            self.assertEqual(seen[when]["exit_code"], 3)
            self.assertEqual(seen[when]["name"], "RecorderError")
            self.assertEqual(seen[when]["line"], "ERROR encoder init failed: -7")
            self.assertIn("the folder does not exist", seen[when]["message"])
        self.assertEqual(os.listdir(folder), [])

    def test_a_parent_that_ends_mid_take_leaves_a_complete_file_and_no_recorder(self):
        # (how, signal, the app's exit, whether the app outlives its recorder): on SIGTERM,
        # SIGINT (KeyboardInterrupt) and sys.exit() the package ends the recorder and waits
        # for it before the app ends; after SIGKILL the end of its standard input ends it.
        cases = [("SIGTERM", signal.SIGTERM, -signal.SIGTERM, True), ("SIGINT", signal.SIGINT, -signal.SIGINT, True),
                 ("SIGKILL", signal.SIGKILL, -signal.SIGKILL, False), ("sys.exit()", None, 0, True)]
        for name, sig, code, waits in cases:
            with self.subTest(ending=name):
                folder = harness.temp_dir(self)
                app = subprocess.Popen([Venv.python(), APP, "hold", folder] + (["exit"] if sig is None else []),
                                       env=app_env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       start_new_session=True)
                self.addCleanup(lambda: app.poll() is None and app.kill())
                self.addCleanup(app.stdout.close)
                pid = json.loads(app.stdout.readline())["pid"]
                time.sleep(1.0)
                if sig is not None:
                    app.send_signal(sig)
                self.assertEqual(app.wait(timeout=20), code)  # KeyboardInterrupt ends Python by SIGINT
                if waits:
                    self.assertTrue(process_gone(pid), "the app ended before its recorder")
                self.assertTrue(harness.wait_until(lambda: process_gone(pid), 10), "the recorder is left")
                samples = harness.check_complete_wav(os.path.join(folder, "take.wav"))
                self.assertGreater(len(samples), 8000)


@unittest.skipIf(harness.ON_WINDOWS, "the stand-in is the same for both builds")
class WithAStandIn(unittest.TestCase):
    def test_a_recorder_that_never_finishes_is_killed_after_the_time_out_and_reported(self):
        folder = harness.temp_dir(self)
        seen = run_app(self, "hang", folder, {"ORLENDA_RECORDER": FAKE, "FAKE_SCRIPT": "hang",
                                              "FAKE_LOG": os.path.join(folder, "log")})
        self.assertEqual(seen["error"]["reason"], "killed")
        self.assertIn("did not finish within 1 s and was killed", seen["error"]["message"])
        self.assertGreaterEqual(seen["waited"], 900)

    def test_a_recorder_of_protocol_1_is_refused_with_both_versions_named(self):
        seen = run_app(self, "old", harness.temp_dir(self), {"ORLENDA_RECORDER": FAKE, "FAKE_SCRIPT": "protocol 1"})
        self.assertEqual(seen["error"]["reason"], "version")
        self.assertIn("protocol 1", seen["error"]["message"])
        self.assertIn("speaks protocol 2", seen["error"]["message"])


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        if Venv.folder:
            shutil.rmtree(Venv.folder, ignore_errors=True)
