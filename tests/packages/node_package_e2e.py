"""The npm packages as an app gets them: the main package and its platform packages that the
packages target makes, served by a registry of their own on 127.0.0.1 and installed from it
into a scratch app as npm installs from the npm registry (the main package, and beside it
the platform package whose os and cpu match), then driven through the ES module and
CommonJS entry points alike against the real recorder and the test PulseAudio. The Windows
build is driven the same way under Wine through wine_recorder.sh, and by Node for Windows
under Wine through the package's own Windows path (node_windows_e2e.py)."""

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
from recorder_options import recorder_options  # noqa: E402
from registry import Registry  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
APP = os.path.join(HERE, "node")
NODE = shutil.which("node") or shutil.which("nodejs")
NPM = shutil.which("npm")
# The files that the packages target made, one a line, beside the list.
MADE = os.environ.get("ORLENDA_LANGUAGE_PACKAGES", "")


def made(pattern):
    with open(MADE) as f:
        names = [line.strip() for line in f if re.fullmatch(pattern, line.strip())]
    assert len(names) == 1, (pattern, names)
    return os.path.join(os.path.dirname(MADE), names[0])


VERSION = os.environ.get("ORLENDA_VERSION", "")
TARBALL = made(r"orlenda-recorder-[0-9][^-]*\.tgz") if MADE else ""
PLATFORM_TARBALLS = {name: made(r"orlenda-recorder-%s-.*\.tgz" % name) for name in ("linux-x64", "win32-x64")} if MADE else {}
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


def npm_install(folder, args, check=True):
    """npm install in folder from the packages' own registry, with a cache of its own."""
    if not hasattr(npm_install, "registry"):
        npm_install.registry = Registry([TARBALL] + list(PLATFORM_TARBALLS.values()))
    env = dict(os.environ, npm_config_cache=os.path.join(folder, ".npm-cache"),
               npm_config_registry=npm_install.registry.url, npm_config_update_notifier="false")
    return subprocess.run([NPM, "install", "--no-audit", "--no-fund", "--ignore-scripts"] + args, cwd=folder,
                          env=env, check=check, capture_output=True, timeout=180)


def new_app(files=("app.mjs", "app.cjs", "scenarios.cjs", "sample.ts", "tsconfig.json")):
    folder = tempfile.mkdtemp(prefix="orlenda-scratch-node-")
    with open(os.path.join(folder, "package.json"), "w") as f:
        json.dump({"name": "scratch-app", "version": "1.0.0", "private": True}, f)
    for name in files:
        shutil.copy(os.path.join(APP, name), folder)
    return folder


def installed(folder):
    modules = os.path.join(folder, "node_modules")
    return sorted(name for name in os.listdir(modules) if not name.startswith("."))


class Scratch:
    """The scratch app: orlenda-recorder installed from the registry, and the app's scripts
    beside it."""
    folder = None

    @classmethod
    def make(cls):
        if cls.folder:
            return cls.folder
        cls.folder = new_app()
        npm_install(cls.folder, ["orlenda-recorder@" + VERSION])
        return cls.folder


def run_app(test, entry, scenario, folder, env=None, timeout=60, args=()):
    """Runs one scenario of the scratch app; returns its one JSON line."""
    child_env = dict(os.environ)
    child_env.pop("DISPLAY", None)
    child_env.update(recorder_env())
    child_env.update(env or {})
    done = subprocess.run([NODE, entry, scenario, folder] + list(args), cwd=Scratch.make(), env=child_env,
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


NEEDS_ONLY = re.compile(r"(libc|libm|libstdc\+\+|libgcc_s|ld-linux-x86-64|libpthread|libdl|librt)\.so[.0-9]*")


def members(tarball):
    with tarfile.open(tarball) as tar:
        return json.load(tar.extractfile("package/package.json")), {m.name: m for m in tar.getmembers()}


@unittest.skipIf(harness.ON_WINDOWS, "the packages are the same for both builds")
class ThePackages(unittest.TestCase):
    def test_the_main_package_holds_no_executable_and_names_its_platform_packages_at_its_version(self):
        manifest, names = members(TARBALL)
        self.assertEqual(manifest["version"], VERSION)
        self.assertEqual(manifest["optionalDependencies"],
                         {"orlenda-recorder-linux-x64": VERSION, "orlenda-recorder-win32-x64": VERSION})
        for field in ("dependencies", "devDependencies", "os", "cpu"):
            self.assertNotIn(field, manifest)
        for field in ("repository", "homepage", "bugs"):
            self.assertIn(field, manifest)
        self.assertTrue({"dictation", "microphone", "recorder"} <= set(manifest["keywords"]))
        self.assertEqual([name for name in names if name.startswith("package/bin")], [])
        for name in ("package/lib/index.cjs", "package/lib/index.mjs", "package/lib/index.d.cts",
                     "package/lib/index.d.mts", "package/LICENSE", "package/README.md"):
            self.assertIn(name, names)

    def test_each_platform_package_declares_its_os_and_cpu_and_holds_that_executable_alone(self):
        cases = [("linux-x64", "linux", "orlenda-recorder"), ("win32-x64", "win32", "orlenda-recorder.exe")]
        for name, system, executable in cases:
            with self.subTest(name):
                manifest, names = members(PLATFORM_TARBALLS[name])
                self.assertEqual(manifest["name"], "orlenda-recorder-" + name)
                self.assertEqual(manifest["version"], VERSION)
                self.assertEqual((manifest["os"], manifest["cpu"]), ([system], ["x64"]))
                # The Linux executable's overlay module beside it, where it looks for it.
                binaries = sorted(n for n in names if n.startswith("package/bin/") and
                                  n != "package/bin/orlenda-overlay-x11.so" or name == "win32-x64" and n.endswith(".so"))
                self.assertEqual(binaries, ["package/bin/" + executable])
                self.assertTrue(names["package/bin/" + executable].mode & 0o111, "it is executable")
                self.assertEqual(sorted(n for n in names if n.startswith("package/licenses/")),
                                 ["package/licenses/%s.txt" % codec for codec in ("flac", "libogg", "opus")])
        with tarfile.open(PLATFORM_TARBALLS["win32-x64"]) as tar:
            windows = tar.extractfile("package/bin/orlenda-recorder.exe").read()
        # The cross-built one, stripped: the same bytes as the Windows build's, once stripped.
        self.assertEqual(text_section(windows), text_section(os.environ["ORLENDA_WINDOWS_EXE"]))

    def test_the_linux_executable_needs_only_the_c_and_cpp_runtimes(self):
        folder = harness.temp_dir(self)
        with tarfile.open(PLATFORM_TARBALLS["linux-x64"]) as tar:
            tar.extract("package/bin/orlenda-recorder", folder)
        dynamic = subprocess.run(["readelf", "-d", os.path.join(folder, "package", "bin", "orlenda-recorder")],
                                 check=True, capture_output=True, text=True).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
        self.assertTrue(needed)
        self.assertEqual([name for name in needed if not NEEDS_ONLY.fullmatch(name)], [], dynamic)

    def test_npm_installs_the_platform_package_that_fits_beside_the_main_one_and_no_other(self):
        self.assertEqual(installed(Scratch.make()), ["orlenda-recorder", "orlenda-recorder-linux-x64"])
        # As on Windows, and where there is no platform package: npm's --os and --cpu, which
        # came with npm 10.1.0 (Debian 12's npm is 9.2, which ignores them).
        version = subprocess.run([NPM, "--version"], check=True, capture_output=True,
                                 text=True).stdout.strip()
        if tuple(int(part) for part in re.findall(r"\d+", version)[:2]) < (10, 1):
            self.skipTest("npm %s cannot install for another platform (--os, --cpu: npm 10.1)"
                          % version)
        cases = [(["--os=win32", "--cpu=x64"], ["orlenda-recorder", "orlenda-recorder-win32-x64"]),
                 (["--os=linux", "--cpu=arm64"], ["orlenda-recorder"]),
                 (["--os=darwin", "--cpu=arm64"], ["orlenda-recorder"])]
        for args, expected in cases:
            with self.subTest(args):
                folder = new_app(())
                self.addCleanup(shutil.rmtree, folder, True)
                npm_install(folder, ["orlenda-recorder@" + VERSION] + args)
                self.assertEqual(installed(folder), expected)

    def test_a_platform_package_on_another_platform_is_refused(self):
        folder = new_app(())
        self.addCleanup(shutil.rmtree, folder, True)
        done = npm_install(folder, ["orlenda-recorder-win32-x64@" + VERSION], check=False)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("EBADPLATFORM", done.stderr.decode())

    def test_the_declared_options_are_the_recorders(self):
        with open(os.path.join(ROOT, "packages", "node", "lib", "index.d.cts")) as f:
            declarations = f.read()
        declared = set()
        for interface in ("TakeOptions", "SessionOptions"):
            body = re.search(r"interface %s extends \w+ \{(.*?)\n\}" % interface, declarations, re.S).group(1)
            declared |= {"--" + re.sub(r"[A-Z]", lambda m: "-" + m.group().lower(), name)
                         for name in re.findall(r"^  (\w+)\?:", body, re.M)}
        expected, source = recorder_options()
        self.assertEqual(declared, expected, source)

    def test_without_its_platform_package_a_start_names_the_package(self):
        folder = new_app(())
        self.addCleanup(shutil.rmtree, folder, True)
        npm_install(folder, ["orlenda-recorder@" + VERSION, "--omit=optional"])
        self.assertEqual(installed(folder), ["orlenda-recorder"])
        for entry in ("require('orlenda-recorder')", "import('orlenda-recorder')"):
            with self.subTest(entry):
                script = ("Promise.resolve().then(() => %s).then((r) => r.record({ output: 'x.wav' }).ready)"
                          ".then(() => console.log('started'), (e) => console.log(e.reason, e.message))" % entry)
                done = subprocess.run([NODE, "-e", script], cwd=folder, capture_output=True, text=True, timeout=30)
                self.assertIn("spawn orlenda-recorder's platform package orlenda-recorder-linux-x64", done.stdout)
                self.assertIn("is not installed", done.stdout)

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
        aborted = {"name": "AbortError", "code": "ABORT_ERR", "cause": "the user let go"}
        cases = [("cancel", {"cancelled": True, "finished": None}), ("abort", {"finished": aborted, "same": True})]
        for entry in ENTRIES:
            for scenario, expected in cases:
                with self.subTest(entry, by=scenario):
                    folder = harness.temp_dir(self)
                    self.assertEqual(run_app(self, entry, scenario, folder), expected)
                    self.assertEqual(os.listdir(folder), [])

    def test_a_signal_aborted_already_starts_nothing_and_rejects_with_its_reason(self):
        aborted = {"name": "AbortError", "code": "ABORT_ERR", "cause": "too late"}
        for entry in ENTRIES:
            with self.subTest(entry):
                folder = harness.temp_dir(self)
                seen = run_app(self, entry, "abort-before", folder)
                self.assertEqual(seen, {"take": aborted, "session": aborted, "sessionFinished": aborted,
                                        "list": aborted, "pids": [None, None]})
                self.assertEqual(os.listdir(folder), [])

    def test_a_session_take_stopped_or_cancelled_before_its_start_ends_where_it_waits(self):
        for entry in ENTRIES:
            with self.subTest(entry):
                folder = harness.temp_dir(self)
                tone = harness.play_tone_now(15, volume=0.5)
                try:
                    seen = run_app(self, entry, "session-unstarted", folder)
                finally:
                    harness.stop_sound(tone)
                # The one stopped before the session was armed: no file, a clear result, at once.
                self.assertEqual(seen["stopped"]["reason"], "cancelled")
                self.assertIn("stopped before it started", seen["stopped"]["message"])
                self.assertLess(seen["stopMs"], 1000)
                self.assertEqual(seen["earlyEvents"], [])
                # The one cancelled while it waited: dropped, no events, no file.
                self.assertIsNone(seen["cancelled"])
                self.assertLess(seen["cancelMs"], 1000)
                self.assertEqual(seen["queuedEvents"], [])
                self.assertIsNone(seen["queuedFinished"])
                # And the session goes on.
                self.assertEqual(sorted(os.listdir(folder)), ["next.wav", "running.wav"])
                harness.check_complete_wav(os.path.join(folder, "running.wav"))
                harness.check_complete_wav(os.path.join(folder, "next.wav"))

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

    def test_a_format_of_another_kind_names_its_format_in_the_killed_error(self):
        for entry in ENTRIES:
            for format, says in (("wav", "is still a valid WAV"), ("flac", "keeps the FLAC frames"),
                                 ("opus", "keeps the Ogg Opus pages")):
                with self.subTest(entry, format=format):
                    folder = harness.temp_dir(self)
                    seen = run_app(self, entry, "hang", folder, {
                        "ORLENDA_RECORDER": FAKE, "FAKE_SCRIPT": "hang", "FAKE_LOG": os.path.join(folder, "log")},
                        args=[format])
                    self.assertEqual(seen["error"]["reason"], "killed")
                    self.assertIn(says, seen["error"]["message"])

    def test_an_option_the_recorder_lacks_is_refused_before_anything_is_recorded(self):
        old, newer = "orlenda-recorder 0.2.0 protocol 2", "orlenda-recorder 0.3.0 protocol 2"
        listed = "orlenda-recorder 0.4.0 protocol 2|options --output --protocol --format --session|formats wav flac"
        # (its --version, the options, the option named in the refusal or None)
        cases = [(old, {"format": "opus"}, "option --format"),
                 (old, {"stream": True}, "option --stream"),
                 (old, {"session": True}, "option --session"),
                 (old, {"noOverlay": True}, None),
                 (newer, {"format": "opus"}, None),
                 (listed, {"noOverlay": True}, "option --no-overlay"),
                 (listed, {"format": "opus"}, "format opus"),
                 (listed, {"format": "flac"}, None)]
        for entry in ENTRIES:
            for version, options, named in cases:
                with self.subTest(entry, version=version, options=options):
                    folder = harness.temp_dir(self)
                    seen = run_app(self, entry, "options", folder, {
                        "ORLENDA_RECORDER": FAKE, "FAKE_VERSION": version}, args=[json.dumps(options)])
                    if named is None:
                        self.assertIsNone(seen["error"])
                        continue
                    self.assertEqual(seen["error"]["reason"], "version")
                    self.assertIn("which has no " + named, seen["error"]["message"])
                    self.assertEqual(seen["files"], [])

    def test_an_app_wide_signal_keeps_no_listener_of_a_take_that_ended(self):
        for entry in ENTRIES:
            with self.subTest(entry):
                seen = run_app(self, entry, "abort-listeners", harness.temp_dir(self), {"ORLENDA_RECORDER": FAKE})
                self.assertEqual(seen, {"during": [1] * 12, "after": 0, "warnings": []})

    def test_a_cancelled_take_whose_file_stays_rejects_with_the_reason_file(self):
        for entry in ENTRIES:
            with self.subTest(entry):
                folder = harness.temp_dir(self)
                seen = run_app(self, entry, "undeletable", folder, {"ORLENDA_RECORDER": FAKE,
                                                                   "FAKE_SCRIPT": "undeletable"})
                self.assertEqual(seen["error"]["reason"], "file")
                self.assertEqual(seen["error"]["line"], "WARNING the recording could not be deleted: 13")
                self.assertIn(os.path.join(folder, "take.wav"), seen["error"]["message"])
                self.assertTrue(seen["same"])
                self.assertEqual(os.listdir(folder), ["take.wav"])

    def test_every_warning_of_a_take_comes_before_its_end(self):
        for entry in ENTRIES:
            with self.subTest(entry):
                seen = run_app(self, entry, "late-warning", harness.temp_dir(self), {
                    "ORLENDA_RECORDER": FAKE, "FAKE_SCRIPT": "late warning"})
                self.assertEqual([w["ended"] for w in seen["warnings"]], [False])

    def test_an_executable_that_cannot_start_is_reported_with_the_loaders_words(self):
        folder = harness.temp_dir(self)
        stub = os.path.join(folder, "orlenda-recorder")
        said = ("orlenda-recorder: error while loading shared libraries: libFLAC.so.12: "
                "cannot open shared object file: No such file or directory")
        with open(stub, "w") as f:
            f.write("#!/bin/sh\necho '%s' >&2\nexit 127\n" % said)
        os.chmod(stub, 0o755)
        for entry in ENTRIES:
            with self.subTest(entry):
                seen = run_app(self, entry, "old", folder, {"ORLENDA_RECORDER": stub})
                self.assertEqual(seen["error"]["reason"], "spawn")
                self.assertIn(said, seen["error"]["message"])
                self.assertEqual(seen["error"]["exitCode"], 127)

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
