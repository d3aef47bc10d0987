"""The release packages: what each archive holds, and the program taken out of it recording
once. Natively the Debian package (ORLENDA_PACKAGE, unpacked with dpkg -x into a temporary
root); for the Windows build the zip, whose executable runs under Wine.
ORLENDA_VERSION is the project's version, which both file names carry."""

import os
import re
import shutil
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PACKAGE = os.environ.get("ORLENDA_PACKAGE", "")
VERSION = os.environ.get("ORLENDA_VERSION", "")
OVERLAY_MODULE = os.environ.get("ORLENDA_OVERLAY_MODULE") == "1"  # the X11 overlay's module
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
EOL = harness.EOL
HALF_SCALE_PEAK = 16384


def source(name):
    with open(os.path.join(ROOT, name), "rb") as f:
        return f.read()


class PackageTest(unittest.TestCase):
    def record_once(self, exe):
        """A STOP run of exe with a tone playing; checks the reply and returns the samples."""
        out = os.path.join(harness.temp_dir(self), "take.wav")
        tone = harness.play_tone_now(3, volume=0.5)
        self.addCleanup(lambda: (tone.kill(), tone.wait()))
        rec = harness.Recorder(["--output", harness.program_path(out)], exe=exe)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 16000),
                        "half a second of audio never reached the file")
        rec.send(b"STOP\n")
        code, stdout, _ = rec.finish()
        self.assertEqual(code, 0)
        self.assertTrue(stdout.endswith(EOL + b"STOPPED " + harness.program_path(out).encode()
                                        + EOL), stdout[-200:])
        samples = harness.check_complete_wav(out)
        self.assertGreater(max(abs(s) for s in samples), HALF_SCALE_PEAK * 0.9, "no tone")
        return samples


@unittest.skipIf(harness.ON_WINDOWS, "the Debian package is the native build's")
class DebianPackage(PackageTest):
    def setUp(self):
        self.assertEqual(os.path.basename(PACKAGE), "orlenda-recorder_%s_amd64.deb" % VERSION)

    def dpkg_deb(self, *args):
        return subprocess.run(["dpkg-deb"] + list(args) + [PACKAGE], capture_output=True,
                              check=True, text=True).stdout

    def test_it_installs_the_program_and_its_documents_and_nothing_else(self):
        doc = "./usr/share/doc/orlenda-recorder/"
        expected = {
            "./usr/bin/orlenda-recorder": "-rwxr-xr-x",
            "./usr/share/man/man1/orlenda-recorder.1.gz": "-rw-r--r--",
            doc + "README.md": "-rw-r--r--",
            doc + "copyright": "-rw-r--r--",
            doc + "changelog.gz": "-rw-r--r--",
            doc + "docs/protocol.schema.json": "-rw-r--r--",
        }
        if OVERLAY_MODULE:
            expected["./usr/lib/orlenda-recorder/orlenda-overlay-x11.so"] = "-rw-r--r--"
        for name in ("flac", "libogg", "opus"):  # the codecs linked in
            expected[doc + "licenses/%s.txt" % name] = "-rw-r--r--"
        files, owners = {}, set()
        for line in self.dpkg_deb("--contents").splitlines():
            mode, owner, _, _, _, name = line.split(None, 5)
            owners.add(owner)
            if not mode.startswith("d"):
                files[name] = mode
        self.assertEqual(files, expected)
        self.assertEqual(owners, {"root/root"})

    def test_its_fields_carry_the_version_and_generated_dependencies(self):
        fields = dict(line.split(": ", 1) for line in
                      self.dpkg_deb("--field").splitlines() if line and not line.startswith(" "))
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]),
                         ("orlenda-recorder", VERSION, "amd64"))
        # From dpkg-shlibdeps: the C library with the version that the build needs. The C++
        # runtime and the codecs are linked in, so none of their libraries may appear.
        depends = [d.strip() for d in fields["Depends"].split(",")]
        self.assertTrue(any(re.fullmatch(r"libc6 \(>= [0-9.]+\)", d) for d in depends), depends)
        for runtime in ("libstdc++6", "libgcc-s1"):
            self.assertFalse([d for d in depends if d.startswith(runtime)], depends)
        if OVERLAY_MODULE:  # the overlay's module's own libraries
            for library in ("libx11-6", "libharfbuzz0b", "libfribidi0"):
                self.assertTrue([d for d in depends if d.startswith(library)], depends)
        # The codecs are linked in: none of their shared libraries.
        for codec in ("libflac12", "libopus0", "libogg0"):
            self.assertFalse([d for d in depends if d.startswith(codec)], depends)

    def test_lintian_finds_no_error(self):
        lintian = shutil.which("lintian")
        self.assertIsNotNone(lintian, "lintian is not installed (scripts/bootstrap.sh)")
        result = subprocess.run([lintian, "--fail-on", "error", PACKAGE], capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^E: ")

    def installed_program(self):
        """The package unpacked into a root of its own: (the program, its dynamic section)."""
        root = harness.temp_dir(self)
        subprocess.run(["dpkg", "-x", PACKAGE, root], check=True)
        exe = os.path.join(root, "usr", "bin", "orlenda-recorder")
        dynamic = subprocess.run(["readelf", "--dynamic", exe], capture_output=True, check=True,
                                 text=True).stdout
        return exe, dynamic

    def test_the_installed_program_needs_no_cpp_runtime_and_records(self):
        exe, dynamic = self.installed_program()
        needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic))
        self.assertIn("libc.so.6", needed)
        runtime = {name for name in needed if name.startswith(("libstdc++", "libgcc_s"))}
        self.assertEqual(runtime, set(), "the C++ runtime is linked in")
        self.record_once(exe)

    @unittest.skipUnless(OVERLAY_MODULE and os.environ.get("DISPLAY"),
                         "needs the X11 overlay and a display")
    def test_the_installed_program_finds_its_overlay_module_and_loads_x_only_for_it(self):
        exe, dynamic = self.installed_program()
        self.assertNotIn("libX11", dynamic, "the X libraries belong to the module alone")
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", out], exe=exe, display=True)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        with open("/proc/%d/maps" % rec.proc.pid) as maps:
            mapped = "/usr/lib/orlenda-recorder/orlenda-overlay-x11.so" in maps.read()
        self.assertTrue(mapped, "the module was not loaded from ../lib/orlenda-recorder/")
        rec.send(b"STOP\n")
        code, _, stderr = rec.finish()
        self.assertEqual((code, stderr), (0, b""), "the overlay was drawn without a warning")


@unittest.skipUnless(harness.ON_WINDOWS, "the zip is the Windows build's")
class WindowsZip(PackageTest):
    TOP = "orlenda-recorder-%s-win64/" % VERSION

    def setUp(self):
        self.assertEqual(os.path.basename(PACKAGE), "orlenda-recorder-%s-win64.zip" % VERSION)

    def test_it_holds_the_executable_readme_license_and_screenshot_and_nothing_else(self):
        with zipfile.ZipFile(PACKAGE) as z:
            files = sorted(n for n in z.namelist() if not n.endswith("/"))
            self.assertEqual(files, [self.TOP + name for name in (
                "LICENSE", "README.md", "docs/overlay.png", "docs/protocol.schema.json",
                "licenses/flac.txt", "licenses/libogg.txt", "licenses/opus.txt",
                "orlenda-recorder.exe")])
            for name in ("flac", "libogg", "opus"):
                text = z.read(self.TOP + "licenses/%s.txt" % name)
                self.assertIn(b"Redistributions in binary form must reproduce", text, name)
            for name in ("LICENSE", "README.md", "docs/overlay.png", "docs/protocol.schema.json"):
                with self.subTest(name):
                    self.assertEqual(z.read(self.TOP + name), source(name))
            self.assertEqual(z.read(self.TOP + "orlenda-recorder.exe")[:2], b"MZ")

    def test_the_executable_taken_out_of_it_records_under_wine(self):
        folder = harness.temp_dir(self)
        with zipfile.ZipFile(PACKAGE) as z:
            z.extractall(folder)
        self.record_once(os.path.join(folder, self.TOP, "orlenda-recorder.exe"))


if __name__ == "__main__":
    unittest.main()
