"""The protocol as an API: --version, --help, the invalid values of the options, and the schema
of the JSON payloads that every other suite checks the program's output against."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EOL = harness.EOL
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(OrlendaRecorder VERSION ([0-9.]+)", f.read()).group(1)


def readme_options():
    """Every option that the README's protocol section names: "For the parent" from its
    command line on (the packages' part before it names the build tools' options)."""
    with open(os.path.join(ROOT, "README.md")) as f:
        text = f.read()
    parent = text.split("\n## For the parent\n", 1)[1].split("\n## ", 1)[0]
    section = parent.split("\n### Command line\n", 1)[1]
    return sorted(set(re.findall(r"(?<![\w-])--[a-z]+(?:-[a-z]+)*", section)))


def readme_table_options():
    """The options of the README's table of the command line, in its order."""
    with open(os.path.join(ROOT, "README.md")) as f:
        table = f.read().split("\n| option | what it does |\n", 1)[1].split("\n\n", 1)[0]
    return re.findall(r"^\| `(--[a-z-]+)", table, re.M)


class VersionAndHelp(unittest.TestCase):
    def test_version_needs_no_path(self):
        for args in (["--version"], ["--version", "--output", "x.wav"], ["--list-devices", "--version"]):
            with self.subTest(args=args):
                code, stdout, stderr = harness.run(args)
                self.assertEqual((code, stderr), (0, b""))
                lines = harness.output_lines(stdout)
                self.assertEqual(lines[0], b"orlenda-recorder %s protocol 2" % project_version().encode())
                self.assertEqual(stdout[:len(lines[0]) + len(EOL)], lines[0] + EOL)

    def test_version_names_what_the_recorder_has(self):
        code, stdout, stderr = harness.run(["--version"], protocol=None)
        self.assertEqual((code, stderr), (0, b""))
        lines = [line.decode() for line in harness.output_lines(stdout)]
        self.assertEqual(len(lines), 4, lines)
        words = dict(line.split(" ", 1) for line in lines[1:])
        self.assertEqual(words["formats"], "wav flac opus")
        self.assertEqual(words["features"], "session stream")
        options = words["options"].split(" ")
        self.assertEqual(options, readme_table_options(), "the README's table and --version")
        # Each option named is one the recorder takes under protocol 2.
        for option in options:
            with self.subTest(option):
                code, _, stderr = harness.run([option, "--version"], protocol=2)
                self.assertNotIn(b"unknown option", stderr)

    def test_a_query_whose_answer_is_lost_fails(self):
        # /dev/full: every write fails, as on a full disk behind a redirection.
        for args in (["--version"], ["--help"], ["--list-devices"]):
            with self.subTest(args):
                with open("/dev/full", "wb") as full:
                    done = subprocess.run(harness.command(args), stdout=full,
                                          stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr,
                                 b"ERROR standard output could not be written" + EOL)

    def test_help_names_every_option_the_readme_names(self):
        code, stdout, stderr = harness.run(["--help"])
        self.assertEqual((code, stderr), (0, b""))
        lines = harness.output_lines(stdout)
        self.assertTrue(lines[0].startswith(b"Usage: orlenda-recorder --output PATH"), lines[0])
        self.assertLess(len(lines), 40, "help must fit a terminal")
        text = stdout.decode()
        for option in readme_options():
            self.assertRegex(text, r"(?<![\w-])%s(?![\w-])" % re.escape(option),
                             "%s is in the README but not in --help" % option)
        for word in ("STOP", "CANCEL", "PAUSE", "RESUME", "READY", "LEVEL", "DEVICE", "ACTION",
                     "TAKE", "AUTOSTOP", "STOPPED", "CANCELLED"):
            self.assertIn(word, text)

    def test_the_readme_names_the_new_options(self):
        self.assertTrue({"--output", "--version", "--help", "--list-devices", "--device",
                         "--max-seconds", "--stop-after-silence", "--overlay-monitor",
                         "--no-overlay", "--title", "--status", "--paused-status"}
                        <= set(readme_options()), readme_options())


class InvalidValues(unittest.TestCase):
    def test_a_missing_or_malformed_value_is_named_and_exits_2(self):
        folder = harness.temp_dir(self)
        path = harness.program_path(os.path.join(folder, "take.wav"))
        cases = [
            (["--output", path, "--device"], "--device", "no value after the option"),
            (["--device", "", "--output", path], "--device", "an empty device"),
            (["--output", path, "--max-seconds", "0"], "--max-seconds", "not above 0"),
            (["--max-seconds", "1e3", "--output", path], "--max-seconds", "an exponent"),
            (["--output", path, "--stop-after-silence", "-2"], "--stop-after-silence",
             "a sign"),
            (["--overlay-monitor", "left", "--output", path], "--overlay-monitor",
             "an unknown monitor"),
            (["--output", path, "--title"], "--title", "a text option at the end"),
            (["--help", "--status"], "--status", "even with --help"),
            (["--output", path[:-4] + "\n.wav"], "--output",
             "a line feed would split the STOPPED line"),
            (["--output", path + "\r"], "--output", "so would a carriage return"),
            (["--output", path, "--format", "mp3"], "--format", "an unknown format"),
            (["--format", "opus", "--bitrate", "300", "--output", path], "--bitrate",
             "an Opus bit rate past 256"),
        ]
        for args, option, reason in cases:
            with self.subTest(reason, args=args):
                code, stdout, stderr = harness.run(args, stdin=b"STOP\n")
                self.assertEqual(code, 2)
                self.assertEqual(stdout, b"")
                self.assertEqual(stderr, b"ERROR invalid value for " + option.encode() + EOL)
                self.assertEqual(os.listdir(folder), [], "no file may be created")


class UnknownAndRepeatedOptions(unittest.TestCase):
    def test_a_named_protocol_2_refuses_them_before_any_file(self):
        folder = harness.temp_dir(self)
        path = harness.program_path(os.path.join(folder, "take.wav"))
        cases = [
            (["--output", path, "--no-such-option"], b"unknown option --no-such-option"),
            (["--output=" + path], b"unknown option --output=" + path.encode()),
            (["--output", path, "-v", "--format", "opus"], b"unknown option -v"),
            (["--output", path, "--output", path + "2"], b"repeated option --output"),
            (["--format", "flac", "--output", path, "--format", "opus"],
             b"repeated option --format"),
            (["--session", "--pre-roll", "0", "--pre-roll", "100"], b"repeated option --pre-roll"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                code, stdout, stderr = harness.run(args, stdin=b"STOP\n", protocol=2)
                self.assertEqual((code, stdout), (2, b""))
                self.assertEqual(stderr, b"ERROR " + error + EOL)
                self.assertEqual(os.listdir(folder), [], "no file may be created")

    def test_without_a_named_protocol_2_they_are_ignored_as_before(self):
        for args, protocol in ((["--no-such-option", "--version", "--version"], None),
                               (["--protocol", "1", "-v", "--version", "--version"], None),
                               (["--device", "m", "--no-such-option", "--version"], None)):
            with self.subTest(args=args):
                code, stdout, stderr = harness.run(args, protocol=protocol)
                self.assertEqual((code, stderr), (0, b""))
                self.assertTrue(stdout.startswith(b"orlenda-recorder "), stdout)


class Schema(unittest.TestCase):
    def test_the_schema_accepts_each_payload_and_rejects_a_broken_one(self):
        take = (b'{"seconds": 2.5, "peak": 0.5, "clipped": 0, "silent": false, "gaps": 0, '
                b'"speech": [1.02, 2.31], "paused": 0.0}')
        good = [
            ("deviceListEntry", b'{"id": "mic.monitor", "name": "Monitor of \\"mic\\" \xc3\xbc", '
                                b'"default": true}'),
            ("DEVICE", b'{"id": "{0.0.1.00000000}.{abc}", "name": "Mic"}'),
            ("TAKE", take),
            ("TAKE", take.replace(b"[1.02, 2.31]", b"null")),
            ("AUTOSTOP", b'{"reason": "silence"}'),
        ]
        for name, text in good:
            with self.subTest(name, text=text):
                harness.check_payload(name, text)
        bad = [
            ("TAKE", take.replace(b'"gaps": 0, ', b""), "a missing field"),
            ("TAKE", take.replace(b"[1.02, 2.31]", b"[1.02]"), "speech with one bound"),
            ("TAKE", take.replace(b'"peak": 0.5', b'"peak": 1.5'), "a peak above full scale"),
            ("TAKE", take.replace(b'"clipped": 0', b'"clipped": 0.5'), "a fraction of a sample"),
            ("DEVICE", b'{"id": "mic"}', "no name"),
            ("deviceListEntry", b'{"id": "mic", "name": "Mic", "default": "yes"}',
             "default as a string"),
            ("AUTOSTOP", b'{"reason": "bored"}', "an unknown reason"),
            ("AUTOSTOP", b'{"reason": "silence", "after": 2}', "a field the schema lacks"),
            ("DEVICE", b'{"id": "mic", "name": "Mic"', "no JSON"),
        ]
        for name, text, reason in bad:
            with self.subTest(reason):
                with self.assertRaises(AssertionError):
                    harness.check_payload(name, text)

    def test_the_recorders_lines_are_checked(self):
        with self.assertRaises(AssertionError):
            harness.check_payloads(b"READY\nTAKE {\"seconds\": 1}\nSTOPPED x\n")
        harness.check_payloads(b"READY\nLEVEL 0.000\nSTOPPED x\n")


if __name__ == "__main__":
    unittest.main()
