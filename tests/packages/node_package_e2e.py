"""The npm package as an app gets it: the tarball that the packages target makes, installed
into a scratch app with no network and no other package, then driven through its ES module
and CommonJS entry points alike against the real recorder and the test PulseAudio. The
Windows build is driven the same way under Wine (the package's own Windows path cannot run
here: there is no Node for Windows under Wine), through wine_recorder.sh."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))
import harness  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
APP = os.path.join(HERE, "node")
NODE = shutil.which("node") or shutil.which("nodejs")
NPM = shutil.which("npm")
TARBALL = os.environ.get("ORLENDA_NODE_PACKAGE", "")
TSC = os.path.join(ROOT, "packages", "node", "node_modules", ".bin", "tsc")
# The bootstrap's mark of a complete install of the lock file's development tools.
DEV_TOOLS_INSTALLED = os.path.isfile(
    os.path.join(ROOT, "packages", "node", "node_modules", ".orlenda-lock"))
FAKE = os.path.join(HERE, os.pardir, "e2e", "fake_recorder.py")
ENTRIES = ("app.mjs", "app.cjs")


def recorder_env():
    if harness.ON_WINDOWS:
        return {"ORLENDA_RECORDER": os.path.join(HERE, os.pardir, "e2e", "wine_recorder.sh")}
    return {}


def recorder_knows(option):
    _, out, _ = harness.run(["--help"], protocol=None)
    return re.search(rb"\s%s[\s,]" % re.escape(option.encode()), out) is not None


class Scratch:
    """The scratch app: the tarball installed offline, and the app's scripts beside it."""
    folder = None

    @classmethod
    def make(cls):
        if cls.folder:
            return cls.folder
        cls.folder = tempfile.mkdtemp(prefix="orlenda-scratch-node-")
        with open(os.path.join(cls.folder, "package.json"), "w") as f:
            json.dump({"name": "scratch-app", "version": "1.0.0", "private": True}, f)
        for name in ("app.mjs", "app.cjs", "scenarios.cjs", "sample.ts", "tsconfig.json"):
            shutil.copy(os.path.join(APP, name), cls.folder)
        env = dict(os.environ, npm_config_cache=os.path.join(cls.folder, ".npm-cache"),
                   npm_config_registry="http://127.0.0.1:9/")  # nothing may be fetched
        subprocess.run([NPM, "install", "--offline", "--no-audit", "--no-fund", "--ignore-scripts", TARBALL],
                       cwd=cls.folder, env=env, check=True, capture_output=True, timeout=120)
        return cls.folder


def run_app(test, entry, scenario, folder, env=None, timeout=60):
    """Runs one scenario of the scratch app; returns its one JSON line."""
    child_env = dict(os.environ)
    child_env.pop("DISPLAY", None)
    child_env.update(recorder_env())
    child_env.update(env or {})
    done = subprocess.run([NODE, entry, scenario, folder], cwd=Scratch.make(), env=child_env,
                          capture_output=True, timeout=timeout)
    test.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
    lines = done.stdout.decode().splitlines()
    test.assertEqual(len(lines), 1, done.stdout)
    return json.loads(lines[0])


def check_take(test, result, path, named=None):
    """The file of a kept take is complete and its account's seconds are the file's."""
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
            return f.read().split(") ")[-1].startswith("Z")  # a zombie has ended
    except FileNotFoundError:
        return True


class TheTarball(unittest.TestCase):
    def test_it_holds_both_executables_the_version_and_no_dependency(self):
        with tarfile.open(TARBALL) as tar:
            manifest = json.load(tar.extractfile("package/package.json"))
            linux = tar.getmember("package/bin/linux-x64/orlenda-recorder")
            windows = tar.extractfile("package/bin/win32-x64/orlenda-recorder.exe").read()
            names = tar.getnames()
        self.assertEqual(manifest["version"], os.environ["ORLENDA_VERSION"])
        self.assertNotIn("dependencies", manifest)
        self.assertNotIn("devDependencies", manifest)
        self.assertTrue(linux.mode & 0o111, "the Linux recorder is executable")
        for name in ("package/lib/index.cjs", "package/lib/index.mjs", "package/lib/index.d.cts",
                     "package/lib/index.d.mts", "package/LICENSE", "package/README.md"):
            self.assertIn(name, names)
        # The cross-built one, stripped: the same bytes as the Windows build's, once stripped.
        self.assertEqual(text_section(windows), text_section(os.environ["ORLENDA_WINDOWS_EXE"]))

    def test_it_installs_offline_alone(self):
        modules = sorted(os.listdir(os.path.join(Scratch.make(), "node_modules")))
        self.assertEqual([name for name in modules if not name.startswith(".")], ["orlenda-recorder"])

    @unittest.skipIf(harness.ON_WINDOWS, "the types are the same for both builds")
    @unittest.skipUnless(DEV_TOOLS_INSTALLED, "TypeScript is not installed: scripts/bootstrap.sh "
                         "could not reach the npm registry (see its WARNING)")
    def test_an_app_using_every_type_compiles_with_tsc_strict(self):
        folder = Scratch.make()
        types = os.path.join(ROOT, "packages", "node", "node_modules", "@types")
        manifest = os.path.join(folder, "package.json")
        with open(manifest) as f:
            original = json.load(f)
        try:
            for kind in ("commonjs", "module"):
                with self.subTest(kind):
                    with open(manifest, "w") as f:
                        json.dump(dict(original, type=kind), f)
                    done = subprocess.run([TSC, "-p", folder, "--typeRoots", types], capture_output=True,
                                          timeout=120)
                    self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace"))
        finally:
            with open(manifest, "w") as f:
                json.dump(original, f)


class WithTheRecorder(unittest.TestCase):
    def test_the_devices_are_listed(self):
        for entry in ENTRIES:
            with self.subTest(entry):
                seen = run_app(self, entry, "devices", harness.temp_dir(self))
                self.assertGreater(len(seen["devices"]), 1)
                self.assertEqual(sum(device["default"] for device in seen["devices"]), 1)
                self.assertEqual(seen["version"]["protocol"], 2)

    def test_a_take_of_a_tone_is_kept_with_its_account(self):
        for entry in ENTRIES:
            with self.subTest(entry):
                folder = harness.temp_dir(self)
                tone = harness.play_tone_now(8, volume=0.5)
                try:
                    seen = run_app(self, entry, "stop", folder)
                finally:
                    harness.stop_sound(tone)
                samples = check_take(self, seen["result"], os.path.join(folder, "take.wav"))
                self.assertGreater(len(samples), 16000, "1.5 s were recorded")
                self.assertGreater(max(samples), 10000, "the tone is in the file")
                self.assertTrue(any(level > 0.4 for level in seen["levels"]), seen["levels"])
                self.assertEqual(len(seen["devices"]), 1)
                names = seen["iterated"]
                self.assertEqual(names[0], "ready")
                self.assertEqual(names.count("level"), len(seen["levels"]))
                self.assertEqual(names[-1], "take")

    def test_a_cancelled_take_leaves_no_file(self):
        cases = [("cancel", {"cancelled": True, "finished": None}), ("abort", {"finished": None})]
        for entry in ENTRIES:
            for scenario, expected in cases:
                with self.subTest(entry, by=scenario):
                    folder = harness.temp_dir(self)
                    self.assertEqual(run_app(self, entry, scenario, folder), expected)
                    self.assertEqual(os.listdir(folder), [])

    def test_a_session_records_two_takes_and_one_into_a_missing_folder_fails(self):
        for entry in ENTRIES:
            with self.subTest(entry):
                folder = harness.temp_dir(self)
                tone = harness.play_tone_now(15, volume=0.5)
                try:
                    seen = run_app(self, entry, "session", folder)
                finally:
                    harness.stop_sound(tone)
                for number, result in enumerate(seen["results"], 1):
                    samples = check_take(self, result, os.path.join(folder, "take-%d.wav" % number),
                                         os.path.join(folder, "take-%d.wav" % number))
                    self.assertIn("preroll", result["take"])
                    self.assertGreater(max(samples), 10000)
                self.assertEqual(len(seen["results"]), 2)
                self.assertEqual(seen["missing"]["reason"], "file")
                self.assertEqual(sorted(os.listdir(folder)), ["take-1.wav", "take-2.wav"])

    def test_a_streamed_take_delivers_the_samples_of_its_file(self):
        if not recorder_knows("--stream"):
            self.skipTest("this recorder has no --stream yet")
        for entry in ENTRIES:
            with self.subTest(entry):
                folder = harness.temp_dir(self)
                tone = harness.play_tone_now(8, volume=0.5)
                try:
                    seen = run_app(self, entry, "stream", folder)
                finally:
                    harness.stop_sound(tone)
                samples = check_take(self, seen["result"], os.path.join(folder, "take.wav"))
                with open(os.path.join(folder, "stream.raw"), "rb") as f:
                    self.assertEqual(f.read(), samples.tobytes())
                frame = 0
                for first, count, rate in seen["frames"]:
                    self.assertEqual((first, rate), (frame, 16000))
                    frame += count

    def test_a_path_in_a_missing_folder_rejects_with_the_reason_file(self):
        for entry in ENTRIES:
            with self.subTest(entry):
                folder = harness.temp_dir(self)
                seen = run_app(self, entry, "bad-path", folder)
                self.assertEqual(seen["ready"]["reason"], "file")
                self.assertEqual(seen["ready"]["exitCode"], 3)
                self.assertEqual(seen["ready"]["name"], "RecorderError")
                self.assertEqual(seen["ready"]["line"], "ERROR encoder init failed: -7")
                self.assertIn("the folder does not exist", seen["ready"]["message"])
                self.assertTrue(seen["same"] and seen["typed"], seen)
                self.assertEqual(os.listdir(folder), [])

    def test_a_parent_that_ends_mid_take_leaves_a_complete_file_and_no_recorder(self):
        # (how, signal, the app's exit, whether the app outlives its recorder): on a signal
        # the package ends the recorder and waits for it before the signal ends the app;
        # after SIGKILL or exit() the end of its standard input ends it as STOP does.
        cases = [("SIGTERM", signal.SIGTERM, -signal.SIGTERM, True), ("SIGINT", signal.SIGINT, -signal.SIGINT, True),
                 ("SIGKILL", signal.SIGKILL, -signal.SIGKILL, False), ("exit()", None, 0, False)]
        for entry in ENTRIES:
            for name, sig, code, waits in cases:
                with self.subTest(entry, ending=name):
                    folder = harness.temp_dir(self)
                    env = dict(os.environ, **recorder_env())
                    env.pop("DISPLAY", None)
                    # A process group of its own, as an app started from a desktop has: a
                    # signal reaches the app alone, not the recorder beside it.
                    app = subprocess.Popen([NODE, entry, "hold", folder] + (["exit"] if sig is None else []),
                                           cwd=Scratch.make(), env=env, stdout=subprocess.PIPE,
                                           start_new_session=True)
                    self.addCleanup(lambda: app.poll() is None and app.kill())
                    self.addCleanup(app.stdout.close)
                    pid = json.loads(app.stdout.readline())["pid"]
                    time.sleep(1.0)
                    if sig is not None:
                        app.send_signal(sig)
                    self.assertEqual(app.wait(timeout=20), code)
                    if waits:
                        self.assertTrue(process_gone(pid), "the app ended before its recorder")
                    self.assertTrue(harness.wait_until(lambda: process_gone(pid), 10), "the recorder is left")
                    samples = harness.check_complete_wav(os.path.join(folder, "take.wav"))
                    self.assertGreater(len(samples), 8000)


@unittest.skipIf(harness.ON_WINDOWS, "the stand-in is the same for both builds")
class WithAStandIn(unittest.TestCase):
    def test_a_recorder_that_never_finishes_is_killed_after_the_time_out_and_reported(self):
        for entry in ENTRIES:
            with self.subTest(entry):
                folder = harness.temp_dir(self)
                seen = run_app(self, entry, "hang", folder, {
                    "ORLENDA_RECORDER": FAKE, "FAKE_SCRIPT": "hang", "FAKE_LOG": os.path.join(folder, "log")})
                self.assertEqual(seen["error"]["reason"], "killed")
                self.assertIn("did not finish within 1 s and was killed", seen["error"]["message"])
                self.assertGreaterEqual(seen["waited"], 900)

    def test_a_recorder_of_protocol_1_is_refused_with_both_versions_named(self):
        for entry in ENTRIES:
            with self.subTest(entry):
                seen = run_app(self, entry, "old", harness.temp_dir(self),
                               {"ORLENDA_RECORDER": FAKE, "FAKE_SCRIPT": "protocol 1"})
                self.assertEqual(seen["error"]["reason"], "version")
                self.assertIn("protocol 1", seen["error"]["message"])
                self.assertIn("speaks protocol 2", seen["error"]["message"])


if __name__ == "__main__":
    if NODE is None or NPM is None:
        sys.exit("node and npm are needed (scripts/bootstrap.sh installs them)")
    try:
        unittest.main()
    finally:
        if Scratch.folder:
            shutil.rmtree(Scratch.folder, ignore_errors=True)
