"""Takes in FLAC and Ogg Opus, end to end on the real executables: each file is what the
codec's own tools, ffmpeg and sox accept, as long as the audio that was captured, lossless
for FLAC, and as safe as a WAV when the recorder is killed or the disk fills."""

import array
import json
import math
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from durability_e2e import WRITE_FAILED, fill, small_tmpfs  # noqa: E402

EOL = harness.EOL
RATE = 16000


def tool(*argv, ok=True):
    """Runs a decoder or checker; returns (code, stdout, stderr)."""
    done = subprocess.run(list(argv), capture_output=True, timeout=60)
    if ok and done.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (argv[0], done.returncode,
                                                     done.stderr.decode(errors="replace")))
    return done.returncode, done.stdout, done.stderr


def samples_of(raw):
    decoded = array.array("h")
    decoded.frombytes(raw[:len(raw) // 2 * 2])
    return decoded


def ffmpeg_samples(path, rate=RATE):
    """The file decoded by ffmpeg to signed 16-bit mono at `rate`."""
    return samples_of(tool("ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "1",
                           "-ar", str(rate), "-")[1])


def flac_samples(path, through_errors=False):
    """The file decoded by the reference decoder."""
    extra = ["-F"] if through_errors else []
    return samples_of(tool("flac", "-d", "-s", "-c", "--force-raw-format", "--endian=little",
                           "--sign=signed", *extra, path)[1])


def opusdec_samples(path):
    """The file decoded by opus-tools at 48 kHz, with its pre-skip and end trimmed."""
    return samples_of(tool("opusdec", "--quiet", "--rate", "48000", "--force-wav", path,
                           "-")[1][44:])


def ffprobe_seconds(path):
    return float(tool("ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                      "csv=p=0", path)[1])


def sox_frames(path):
    return int(tool("soxi", "-s", path)[1]) if path.endswith(".flac") else None


def take_of(stdout):
    lines = harness.output_lines(stdout)
    takes = [line for line in lines if line.startswith(b"TAKE ")]
    assert len(takes) == 1, lines[-4:]
    return json.loads(takes[0][len(b"TAKE "):])


def dominant_frequency(samples, rate):
    """The frequency of a steady tone, from its rising zero crossings."""
    rises = [i for i in range(1, len(samples)) if samples[i - 1] < 0 <= samples[i]]
    return (len(rises) - 1) * rate / (rises[-1] - rises[0])


def rms_db(samples):
    return 10 * math.log10(sum(s * s for s in samples) / len(samples))


def check_opusinfo(test, path):
    code, out, err = tool("opusinfo", path, ok=False)
    text = (out + err).decode(errors="replace")
    test.assertEqual(code, 0, text)
    test.assertNotIn("ERROR", text)
    test.assertNotIn("WARNING", text)
    test.assertIn("Original sample rate: 16000", text.replace("Hz", "").replace(" \n", "\n"))


def record(test, out, args, seconds, tone=True, fault=False):
    """A take of `seconds` (a limit, so the frames are exact) of a 1 kHz tone; (stdout, stderr)."""
    if tone:
        player = harness.play_tone(seconds + 5)
        test.addCleanup(harness.stop_sound, player)
        time.sleep(0.3)
    rec = harness.Recorder(["--output", harness.program_path(out), "--no-overlay",
                            "--max-seconds", str(seconds)] + args,
                           exe=harness.FAULT_EXE if fault else None)
    test.addCleanup(rec.kill)
    rec.wait_for(b"STOPPED ", timeout=seconds + 20)  # the limit ends it; standard input stays
    code, stdout, stderr = rec.finish()
    test.assertEqual(code, 0, stderr)
    test.assertTrue(stdout.endswith(b"STOPPED " + harness.program_path(out).encode() + EOL))
    return stdout, stderr


class Flac(unittest.TestCase):
    def test_lossless_and_as_long_as_the_take(self):
        # The test back-end delivers a known sawtooth from the first frame on: the decoded
        # file must be exactly that, every sample.
        out = os.path.join(harness.temp_dir(self), "take.flac")
        stdout, _ = record(self, out, ["--format", "flac", "--fast-capture"], 2, tone=False,
                           fault=True)
        self.assertEqual(take_of(stdout)["seconds"], 2.0)
        tool("flac", "-t", "-s", out)
        decoded = flac_samples(out)
        self.assertEqual(len(decoded), 2 * RATE)
        expected = array.array("h", ((i % 16) * 256 - 2048 for i in range(2 * RATE)))
        self.assertEqual(decoded, expected, "FLAC must give back every sample as captured")
        self.assertEqual(ffmpeg_samples(out), expected)
        self.assertEqual(sox_frames(out), 2 * RATE)

    def test_a_tone_from_the_microphone_is_a_sound_flac_of_half_the_size(self):
        out = os.path.join(harness.temp_dir(self), "tone.flac")
        stdout, _ = record(self, out, ["--format", "flac"], 2)
        tool("flac", "-t", "-s", out)
        decoded = flac_samples(out)
        self.assertEqual(len(decoded), 2 * RATE)
        self.assertEqual(len(decoded), round(take_of(stdout)["seconds"] * RATE))
        self.assertLess(os.path.getsize(out), 2 * RATE, "a tone compresses to under half")


class Opus(unittest.TestCase):
    def test_exact_length_the_tone_and_its_level(self):
        out = os.path.join(harness.temp_dir(self), "tone.ogg")
        stdout, _ = record(self, out, ["--format", "opus"], 3)
        take = take_of(stdout)
        self.assertEqual(take["seconds"], 3.0)
        check_opusinfo(self, out)
        self.assertAlmostEqual(ffprobe_seconds(out), take["seconds"], delta=0.010)
        # Pre-skip and the last granule position trim the codec's padding to the sample.
        self.assertEqual(len(opusdec_samples(out)), 3 * 48000)
        self.assertEqual(len(ffmpeg_samples(out, 48000)), 3 * 48000)
        decoded = ffmpeg_samples(out)
        middle = decoded[RATE // 2:RATE * 5 // 2]
        self.assertAlmostEqual(dominant_frequency(middle, RATE), 1000.0, delta=5.0)
        captured_peak = take["peak"] * 32768  # a sine's RMS is its peak over the root of 2
        self.assertAlmostEqual(rms_db(middle), 20 * math.log10(captured_peak / math.sqrt(2)),
                               delta=1.0)
        # 24 kbit/s: 3 s is about 9 KB, with the headers.
        self.assertLess(os.path.getsize(out), 3 * 3000 + 4000)

    def test_the_bit_rate_sets_the_size(self):
        # Noise takes every bit it is given; a tone would leave a high rate unused.
        noise = harness.play_noise(10)
        self.addCleanup(harness.stop_sound, noise)
        folder = harness.temp_dir(self)
        sizes = {}
        for kbps in (12, 64):
            out = os.path.join(folder, "take-%d.ogg" % kbps)
            record(self, out, ["--format", "opus", "--bitrate", str(kbps)], 2, tone=False)
            check_opusinfo(self, out)
            sizes[kbps] = os.path.getsize(out)
        self.assertGreater(sizes[64], 3 * sizes[12], sizes)
        self.assertLess(sizes[64], 2 * 64000 / 8 * 1.3, sizes)


class Killed(unittest.TestCase):
    def test_a_killed_take_decodes_to_all_but_the_last_second(self):
        for name, fmt in (("take.flac", "flac"), ("take.ogg", "opus")):
            with self.subTest(fmt):
                out = os.path.join(harness.temp_dir(self), name)
                player = harness.play_tone(8)
                self.addCleanup(harness.stop_sound, player)
                rec = harness.Recorder(["--output", harness.program_path(out), "--format", fmt])
                self.addCleanup(rec.kill)
                self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
                time.sleep(3)
                rec.proc.kill()  # SIGKILL: under Wine the stand-in for TerminateProcess
                rec.proc.wait()
                time.sleep(0.2)
                decoders = [ffmpeg_samples(out)]
                if fmt == "flac":
                    decoders.append(flac_samples(out, through_errors=True))
                    decoders.append(samples_of(tool("sox", out, "-t", "s16", "-")[1]))
                else:
                    decoders.append(opusdec_samples(out)[::3])
                for decoded in decoders:
                    self.assertGreaterEqual(len(decoded), 2 * RATE, "more than a second lost")
                    self.assertLessEqual(len(decoded), 4 * RATE)


class FullDisk(unittest.TestCase):
    def test_a_disk_that_fills_mid_take_leaves_a_file_that_decodes(self):
        for name, fmt, room in (("take.flac", "flac", 24000), ("take.ogg", "opus", 8000)):
            with self.subTest(fmt):
                folder = small_tmpfs(self, "256k")
                filler = os.path.join(folder, "filler")
                fill(folder)
                size = os.path.getsize(filler)
                os.truncate(filler, size - room)  # room for a second or two
                out = os.path.join(folder, name)
                noise = harness.play_noise(20)
                self.addCleanup(harness.stop_sound, noise)
                rec = harness.Recorder(["--output", harness.program_path(out), "--format", fmt])
                self.addCleanup(rec.kill)
                self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
                grown = harness.wait_until(lambda: harness.file_size(out) >= room - 4096, 15)
                self.assertTrue(grown, harness.file_size(out))
                time.sleep(2.5)
                rec.send(b"STOP\n")
                code, stdout, stderr = rec.finish()
                self.assertEqual(code, 0)
                self.assertTrue(stdout.endswith(b"STOPPED " + harness.program_path(out).encode()
                                                + EOL))
                self.assertIn(WRITE_FAILED + EOL, stderr)
                self.assertGreater(len(ffmpeg_samples(out)), RATE // 2, "what fitted is kept")

    def test_a_disk_full_at_the_start_is_no_recording(self):
        for name, fmt in (("take.flac", "flac"), ("take.ogg", "opus")):
            with self.subTest(fmt):
                folder = small_tmpfs(self, "64k")
                fill(folder)
                out = os.path.join(folder, name)
                code, stdout, stderr = harness.run(["--output", harness.program_path(out),
                                                    "--no-overlay", "--format", fmt],
                                                   stdin=b"STOP\n")
                self.assertEqual((code, stdout), (3, b""))
                self.assertEqual(stderr, b"ERROR encoder init failed: -18" + EOL)
                self.assertFalse(os.path.exists(out))


class Session(unittest.TestCase):
    def test_three_opus_takes_each_of_which_decodes(self):
        folder = harness.temp_dir(self)
        player = harness.play_tone(30)
        self.addCleanup(harness.stop_sound, player)
        rec = harness.Recorder(["--session", "--no-overlay", "--format", "opus"])
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"ARMED" + EOL)
        for n in range(3):
            out = os.path.join(folder, "take-%d.ogg" % n)
            rec.send(b"START " + harness.program_path(out).encode() + b"\n")
            self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
            time.sleep(1.0)
            rec.send(b"STOP\n")
            take = json.loads(rec.wait_for(b"TAKE ")[len(b"TAKE "):])
            self.assertEqual(rec.next_line(), b"STOPPED " + harness.program_path(out).encode()
                             + EOL)
            self.assertEqual(rec.next_line(), b"ARMED" + EOL)
            check_opusinfo(self, out)
            self.assertAlmostEqual(ffprobe_seconds(out), take["seconds"], delta=0.010)
        rec.send(b"QUIT\n")
        code, _, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)


class Cancel(unittest.TestCase):
    def test_cancel_deletes_a_compressed_take(self):
        for name, fmt in (("take.flac", "flac"), ("take.ogg", "opus")):
            with self.subTest(fmt):
                out = os.path.join(harness.temp_dir(self), name)
                rec = harness.Recorder(["--output", harness.program_path(out), "--format", fmt])
                self.addCleanup(rec.kill)
                self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
                time.sleep(0.5)
                rec.send(b"CANCEL\n")
                code, stdout, _ = rec.finish()
                self.assertEqual(code, 0)
                self.assertTrue(stdout.endswith(b"CANCELLED" + EOL))
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
