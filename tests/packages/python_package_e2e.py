"""The Python wheels as an app gets them: one per platform, made by the packages target;
pip picks the one for this platform from their folder alone (no index) into a fresh venv of
Debian's Python, which is then driven against the real recorder and the test PulseAudio. The Windows build is driven the same way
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
from recorder_options import recorder_options  # noqa: E402

MADE = os.environ.get("ORLENDA_LANGUAGE_PACKAGES", "")
VERSION = os.environ.get("ORLENDA_VERSION", "")


def made(pattern):
    with open(MADE) as f:
        names = [line.strip() for line in f if re.fullmatch(pattern, line.strip())]
    assert len(names) == 1, (pattern, names)
    return os.path.join(os.path.dirname(MADE), names[0])


WHEELS = {"linux-x64": made(r"orlenda_recorder-.*-py3-none-manylinux_2_[0-9]+_x86_64\.whl"),
          "win32-x64": made(r"orlenda_recorder-.*-py3-none-win_amd64\.whl")} if MADE else {}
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


def pip(venv):
    """pip of venv, with the folder of the wheels as its only index."""
    return [os.path.join(venv, "bin", "pip"), "install", "--no-index", "--disable-pip-version-check",
            "--find-links", os.path.dirname(MADE)]


class Venv:
    folder = None

    @classmethod
    def python(cls):
        if not cls.folder:
            cls.folder = tempfile.mkdtemp(prefix="orlenda-scratch-python-")
            subprocess.run([SYSTEM_PYTHON, "-m", "venv", cls.folder], check=True, capture_output=True, timeout=120)
            subprocess.run(pip(cls.folder) + ["orlenda_recorder==" + VERSION], check=True, capture_output=True,
                           timeout=120)
        return os.path.join(cls.folder, "bin", "python")


def app_env(env=None):
    child_env = dict(os.environ)
    child_env.pop("DISPLAY", None)
    child_env.pop("PYTHONUNBUFFERED", None)  # as in CI: the app's lines must come through anyway
    child_env.pop("PYTHONPATH", None)
    child_env.update(recorder_env())
    child_env.update(env or {})
    return child_env


def run_app(test, scenario, folder, env=None, timeout=60, args=()):
    done = subprocess.run([Venv.python(), APP, scenario, folder] + list(args), env=app_env(env), capture_output=True,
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


class TheWheels(unittest.TestCase):
    def test_each_holds_its_platforms_executable_alone_the_types_and_the_metadata(self):
        cases = [("linux-x64", "orlenda_recorder/bin/linux-x64/orlenda-recorder"),
                 ("win32-x64", "orlenda_recorder/bin/win32-x64/orlenda-recorder.exe")]
        for name, executable in cases:
            with self.subTest(name), zipfile.ZipFile(WHEELS[name]) as wheel:
                names = wheel.namelist()
                info = "orlenda_recorder-%s.dist-info/" % VERSION
                metadata = wheel.read(info + "METADATA").decode()
                tags = wheel.read(info + "WHEEL").decode()
                binaries = [n for n in names if "/bin/" in n and not n.endswith("orlenda-overlay-x11.so")]
                self.assertEqual(binaries, [executable])
                self.assertIn("orlenda_recorder/py.typed", names)
                for codec in ("flac", "libogg", "opus"):  # linked into the executable
                    self.assertIn(b"Redistributions in binary form must reproduce",
                                  wheel.read("orlenda_recorder/licenses/%s.txt" % codec))
                if name == "linux-x64":
                    self.assertTrue((wheel.getinfo(executable).external_attr >> 16) & 0o111, "it is executable")
                    self.assertRegex(tags, r"\nTag: py3-none-manylinux_2_[0-9]+_x86_64\n")
                else:
                    self.assertIn("\nTag: py3-none-win_amd64\n", tags)
                    self.assertEqual(text_section(wheel.read(executable)),
                                     text_section(os.environ["ORLENDA_WINDOWS_EXE"]))
                self.assertIn("\nRoot-Is-Purelib: false\n", tags)
                self.assertIn("\nVersion: %s\n" % VERSION, metadata)
                self.assertIn("\nRequires-Python: >=3.8\n", metadata)
                self.assertRegex(metadata, r"\nProject-URL: Homepage, https?://")
                self.assertIn("\nClassifier: License :: OSI Approved :: MIT License\n", metadata)
                self.assertIn("\nClassifier: Programming Language :: Python :: 3 :: Only\n", metadata)
                self.assertNotIn("Requires-Dist", metadata)

    def test_the_linux_wheels_tag_is_the_newest_glibc_its_executable_needs(self):
        folder = harness.temp_dir(self)
        with zipfile.ZipFile(WHEELS["linux-x64"]) as wheel:
            executable = wheel.extract("orlenda_recorder/bin/linux-x64/orlenda-recorder", folder)
        symbols = subprocess.run(["objdump", "-T", executable], check=True, capture_output=True, text=True).stdout
        newest = max(int(minor) for minor in re.findall(r"GLIBC_2\.([0-9]+)", symbols))
        self.assertIn("manylinux_2_%d_x86_64" % newest, os.path.basename(WHEELS["linux-x64"]))

    def test_pip_takes_the_wheel_of_its_platform_and_refuses_another(self):
        folder = harness.temp_dir(self)
        venv = os.path.dirname(os.path.dirname(Venv.python()))
        # (the platform pip installs for, what it installs or None for a refusal)
        cases = [("win_amd64", "orlenda-recorder.exe"), ("macosx_11_0_arm64", None),
                 ("manylinux_2_36_aarch64", None)]
        for platform, executable in cases:
            with self.subTest(platform):
                target = os.path.join(folder, platform)
                done = subprocess.run(pip(venv) + ["--platform", platform, "--only-binary=:all:", "--target",
                                                   target, "orlenda_recorder==" + VERSION],
                                      capture_output=True, text=True, timeout=120)
                if executable is None:
                    self.assertNotEqual(done.returncode, 0)
                    self.assertIn("No matching distribution", done.stderr)
                else:
                    self.assertEqual(done.returncode, 0, done.stderr)
                    bins = os.listdir(os.path.join(target, "orlenda_recorder", "bin"))
                    self.assertEqual(bins, ["win32-x64"])
        # The Linux wheel itself, named on pip's command line for Windows.
        done = subprocess.run(pip(venv) + ["--platform", "win_amd64", "--only-binary=:all:", "--target",
                                           os.path.join(folder, "named"), WHEELS["linux-x64"]],
                              capture_output=True, text=True, timeout=120)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("is not a supported wheel on this platform", done.stderr)
        bins = os.listdir(os.path.join(venv, "lib", os.listdir(os.path.join(venv, "lib"))[0], "site-packages",
                                       "orlenda_recorder", "bin"))
        self.assertEqual(bins, ["linux-x64"])

    def test_it_installs_with_pip_from_the_file_alone_and_keeps_the_recorder_executable(self):
        done = subprocess.run([Venv.python(), "-c", "import orlenda_recorder as o, os; "
                               "print(o.__version__, os.access(o.EXECUTABLE, os.X_OK))"],
                              capture_output=True, text=True, env=app_env())
        self.assertEqual(done.stdout.split(), [os.environ["ORLENDA_VERSION"], "True"], done.stderr)

    @unittest.skipIf(harness.ON_WINDOWS, "the types are the same for both builds")
    def test_the_typed_options_are_the_recorders(self):
        script = ("import inspect, json, orlenda_recorder as o\n"
                  "names = set()\n"
                  "for f in (o.record, o.session):\n"
                  "    names |= {p.name for p in inspect.signature(f).parameters.values()\n"
                  "              if p.kind is p.KEYWORD_ONLY}\n"
                  "print(json.dumps(sorted(names)))\n")
        done = subprocess.run([Venv.python(), "-c", script], capture_output=True, text=True, env=app_env())
        own = {"executable", "env", "ready_timeout", "finish_timeout"}
        typed = {"--" + name.replace("_", "-") for name in json.loads(done.stdout) if name not in own}
        expected, source = recorder_options()
        self.assertEqual(typed, expected, source)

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

    def test_a_session_take_stopped_or_cancelled_before_its_start_ends_where_it_waits(self):
        folder = harness.temp_dir(self)
        tone = harness.play_tone_now(15, volume=0.5)
        try:
            seen = run_app(self, "session-unstarted", folder)
        finally:
            harness.stop_sound(tone)
        self.assertEqual(seen["stopped"]["reason"], "cancelled")
        self.assertIn("stopped before it started", seen["stopped"]["message"])
        self.assertLess(seen["stop_ms"], 1000)
        self.assertEqual(seen["early_events"], [])
        # start() while a take runs returns at once, from the thread that would stop the take.
        self.assertLess(seen["start_ms"], 200)
        self.assertLess(seen["cancel_ms"], 1000)
        self.assertEqual(seen["queued_events"], [])
        self.assertEqual(sorted(os.listdir(folder)), ["next.wav", "running.wav"])
        harness.check_complete_wav(os.path.join(folder, "running.wav"))
        harness.check_complete_wav(os.path.join(folder, "next.wav"))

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

    def test_a_format_of_another_kind_names_its_format_in_the_killed_error(self):
        for format, says in (("wav", "is still a valid WAV"), ("flac", "keeps the FLAC frames"),
                             ("opus", "keeps the Ogg Opus pages")):
            with self.subTest(format=format):
                folder = harness.temp_dir(self)
                seen = run_app(self, "hang", folder, {"ORLENDA_RECORDER": FAKE, "FAKE_SCRIPT": "hang"}, args=[format])
                self.assertEqual(seen["error"]["reason"], "killed")
                self.assertIn(says, seen["error"]["message"])

    def test_an_option_the_recorder_lacks_is_refused_before_anything_is_recorded(self):
        old, newer = "orlenda-recorder 0.2.0 protocol 2", "orlenda-recorder 0.3.0 protocol 2"
        listed = "orlenda-recorder 0.4.0 protocol 2|options --output --protocol --format --session|formats wav flac"
        cases = [(old, {"format": "opus"}, "option --format"),
                 (old, {"stream": True}, "option --stream"),
                 (old, {"session": True}, "option --session"),
                 (old, {"no_overlay": True}, None),
                 (newer, {"format": "opus"}, None),
                 (listed, {"no_overlay": True}, "option --no-overlay"),
                 (listed, {"format": "opus"}, "format opus"),
                 (listed, {"format": "flac"}, None)]
        for version, options, named in cases:
            with self.subTest(version=version, options=options):
                folder = harness.temp_dir(self)
                seen = run_app(self, "options", folder, {"ORLENDA_RECORDER": FAKE, "FAKE_VERSION": version},
                               args=[json.dumps(options)])
                if named is None:
                    self.assertIsNone(seen["error"])
                    continue
                self.assertEqual(seen["error"]["reason"], "version")
                self.assertIn("which has no " + named, seen["error"]["message"])
                self.assertEqual(seen["files"], [])

    def test_a_cancelled_take_whose_file_stays_raises_with_the_reason_file(self):
        folder = harness.temp_dir(self)
        seen = run_app(self, "undeletable", folder, {"ORLENDA_RECORDER": FAKE, "FAKE_SCRIPT": "undeletable"})
        self.assertEqual(seen["error"]["reason"], "file")
        self.assertEqual(seen["error"]["line"], "WARNING the recording could not be deleted: 13")
        self.assertEqual(os.listdir(folder), ["take.wav"])

    def test_every_warning_of_a_take_comes_among_its_events(self):
        seen = run_app(self, "late-warning", harness.temp_dir(self), {"ORLENDA_RECORDER": FAKE,
                                                                      "FAKE_SCRIPT": "late warning"})
        self.assertEqual(len(seen["warnings"]), 1)
        self.assertIn("writing the recording failed", seen["warnings"][0])

    def test_the_events_nobody_reads_are_bounded_and_the_audio_dropped_is_counted(self):
        seen = run_app(self, "flood", harness.temp_dir(self), {"ORLENDA_RECORDER": FAKE, "FAKE_SCRIPT": "flood 3000"})
        self.assertEqual(seen["audio"], 256)
        self.assertEqual(seen["dropped_frames"], (3000 - 256) * 1600)
        self.assertEqual(seen["kinds"], ["audio", "level", "ready", "take"])

    def test_a_recorder_that_crashes_is_reported_with_its_signal(self):
        seen = run_app(self, "crash", harness.temp_dir(self), {"ORLENDA_RECORDER": FAKE, "FAKE_SCRIPT": "crash"})
        self.assertEqual((seen["error"]["reason"], seen["error"]["signal"]), ("crashed", "SIGSEGV"))
        self.assertEqual(seen["error"]["exit_code"], -signal.SIGSEGV)

    def test_an_executable_that_cannot_start_is_reported_with_the_loaders_words(self):
        folder = harness.temp_dir(self)
        stub = os.path.join(folder, "orlenda-recorder")
        said = ("orlenda-recorder: error while loading shared libraries: libFLAC.so.12: "
                "cannot open shared object file: No such file or directory")
        with open(stub, "w") as f:
            f.write("#!/bin/sh\necho '%s' >&2\nexit 127\n" % said)
        os.chmod(stub, 0o755)
        seen = run_app(self, "old", folder, {"ORLENDA_RECORDER": stub})
        self.assertEqual(seen["error"]["reason"], "spawn")
        self.assertIn(said, seen["error"]["message"])
        self.assertEqual(seen["error"]["exit_code"], 127)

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
