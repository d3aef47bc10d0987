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
import stream_e2e  # noqa: E402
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


def opusdec_samples(path, rate=48000):
    """The file decoded by opus-tools at `rate`, with its pre-skip and end trimmed."""
    return samples_of(tool("opusdec", "--quiet", "--rate", str(rate), "--force-wav", path,
                           "-")[1][44:])


def decodable_samples(path):
    """What ffmpeg gets back from the file at 16 kHz, however it ends: the samples before the
    first frame or page that does not decode."""
    return samples_of(tool("ffmpeg", "-v", "quiet", "-i", path, "-f", "s16le", "-ac", "1",
                           "-ar", str(RATE), "-", ok=False)[1])


def snr_db(reference, decoded, most_lag=64):
    """The signal-to-noise ratio of `decoded` against `reference`, at the lag (within
    `most_lag` samples either way) where they agree best, over the middle of the take."""
    part = reference[RATE // 4:len(reference) - RATE // 4]
    power = sum(s * s for s in part)
    best = None
    for lag in range(-most_lag, most_lag + 1):
        start = RATE // 4 + lag
        if start < 0 or start + len(part) > len(decoded):
            continue
        other = decoded[start:start + len(part)]
        noise = sum((a - b) * (a - b) for a, b in zip(part, other))
        best = noise if best is None else min(best, noise)
    return 10 * math.log10(power / max(best, 1))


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

    def test_a_tone_from_the_microphone_is_a_sound_flac_of_half_the_size_and_the_stream(self):
        # With --stream the AUDIO lines carry the captured samples: the FLAC decodes to
        # exactly them.
        out = os.path.join(harness.temp_dir(self), "tone.flac")
        stdout, _ = record(self, out, ["--format", "flac", "--stream"], 2)
        tool("flac", "-t", "-s", out)
        decoded = flac_samples(out)
        self.assertEqual(len(decoded), 2 * RATE)
        self.assertEqual(len(decoded), round(take_of(stdout)["seconds"] * RATE))
        self.assertLess(os.path.getsize(out), 2 * RATE, "a tone compresses to under half")
        streamed = stream_e2e.joined(stream_e2e.audio_lines(harness.output_lines(stdout)))
        self.assertEqual(decoded, streamed, "the FLAC's samples are the AUDIO lines' data")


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
    def test_take_counts_only_the_audio_that_reached_the_disk(self):
        # 4 KB left: a FLAC frame or an Ogg page that did not fit whole decodes to nothing,
        # so TAKE leaves out what the encoder held when the disk filled.
        for name, fmt in (("take.wav", "wav"), ("take.flac", "flac"), ("take.ogg", "opus")):
            with self.subTest(fmt):
                folder = small_tmpfs(self, "256k")
                filler = os.path.join(folder, "filler")
                fill(folder)
                os.truncate(filler, os.path.getsize(filler) - 4096)
                out = os.path.join(folder, name)
                noise = harness.play_noise(20)
                self.addCleanup(harness.stop_sound, noise)
                rec = harness.Recorder(["--output", harness.program_path(out), "--format", fmt,
                                        "--no-overlay"])
                self.addCleanup(rec.kill)
                self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
                time.sleep(3)  # the 4 KB fill within 1.5 s in every format
                rec.send(b"STOP\n")
                code, stdout, stderr = rec.finish()
                self.assertEqual(code, 0, stderr)
                self.assertIn(WRITE_FAILED + EOL, stderr)
                seconds = take_of(stdout)["seconds"]
                decoded = len(decodable_samples(out))
                print("%s: TAKE %.3f s, %.3f s decode" % (fmt, seconds, decoded / RATE),
                      file=sys.stderr)
                self.assertAlmostEqual(seconds * RATE, decoded, delta=RATE * 0.01,
                                       msg="TAKE says %.3f s, %d samples decode"
                                       % (seconds, decoded))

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


class KilledEarly(unittest.TestCase):
    def test_a_take_killed_in_its_first_half_second_opens(self):
        # Before the first regular page (half a second) an Ogg Opus file must already hold an
        # audio page: a file of headers alone is refused, where a WAV or FLAC opens as empty.
        for name, fmt in (("take.wav", "wav"), ("take.flac", "flac"), ("take.ogg", "opus")):
            for delay in (0.1, 0.26):
                with self.subTest(fmt=fmt, delay=delay):
                    out = os.path.join(harness.temp_dir(self), name)
                    rec = harness.Recorder(["--output", harness.program_path(out), "--format",
                                            fmt, "--no-overlay"])
                    self.addCleanup(rec.kill)
                    self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
                    time.sleep(delay)
                    rec.proc.kill()
                    rec.proc.wait()
                    time.sleep(0.2)
                    code, _, err = tool("ffmpeg", "-v", "error", "-i", out, "-f", "s16le", "-",
                                        ok=False)
                    self.assertEqual(code, 0, "%d bytes: %s" % (os.path.getsize(out), err))
                    if fmt == "opus":
                        self.assertGreater(len(opusdec_samples(out)), 0)


class OpusFidelity(unittest.TestCase):
    def test_from_64_kbits_the_waveform_is_kept(self):
        # The file against the samples it was made of (the AUDIO lines). Low rates are tuned
        # for speech; from 64 kbit/s on the waveform itself is kept, as a rate that large is
        # asked for.
        cases = [  # (kbit/s, least SNR in dB for white noise)
            (24, 1.5),  # tuned for speech, not the waveform
            (64, 15.0),  # about 4 dB in the VOIP application, 20 in the audio one
            (256, 22.0),  # about 15 dB, 27
        ]
        noise = harness.play_noise(30)
        self.addCleanup(harness.stop_sound, noise)
        folder = harness.temp_dir(self)
        for kbps, least in cases:
            with self.subTest(kbps=kbps):
                out = os.path.join(folder, "take-%d.ogg" % kbps)
                stdout, _ = record(self, out, ["--format", "opus", "--bitrate", str(kbps),
                                               "--stream"], 2, tone=False)
                captured = stream_e2e.joined(stream_e2e.audio_lines(harness.output_lines(stdout)))
                decoded = opusdec_samples(out, RATE)
                self.assertEqual(len(decoded), len(captured))
                snr = snr_db(captured, decoded)
                print("opus %d kbit/s: SNR %.1f dB" % (kbps, snr), file=sys.stderr)
                self.assertGreaterEqual(snr, least)


class NameAndFormat(unittest.TestCase):
    def test_a_name_that_says_another_format_is_warned_of_before_ready(self):
        # (arguments, file name, the WARNING's text or None)
        cases = [
            (["--format", "opus"], "x.wav", b"the file's name ends in .wav, but its format is opus"),
            ([], "take.ogg", b"the file's name ends in .ogg, but its format is wav"),
            (["--format", "flac"], "take.OPUS",
             b"the file's name ends in .OPUS, but its format is flac"),
            (["--format", "opus"], "take.oga", None),
            (["--format", "flac"], "take.flac", None),
            ([], "take.wav", None),
            ([], "take.mp3", None),
            (["--format", "opus"], "take", None),
            (["--protocol", "1"], "take.ogg", None),  # no line that protocol 1 lacks
        ]
        folder = harness.temp_dir(self)
        for args, name, warning in cases:
            with self.subTest(args=args, name=name):
                out = os.path.join(folder, name)
                argv = args + ["--output", harness.program_path(out)]
                if "--protocol" not in args:
                    argv.append("--no-overlay")
                code, both = harness.run_merged(argv, stdin=b"STOP\n")
                self.assertEqual(code, 0, both)
                lines = harness.output_lines(both)
                warnings = [line for line in lines if b"the file's name ends in" in line]
                if warning is None:
                    self.assertEqual(warnings, [], lines)
                    continue
                self.assertEqual(warnings, [b"WARNING " + warning], lines)
                self.assertLess(lines.index(warnings[0]), lines.index(b"READY"), lines)

    def test_each_session_take_is_checked_by_its_own_name(self):
        folder = harness.temp_dir(self)
        names = ["a.ogg", "b.wav", "c.flac"]  # a WAV session: the first and the last say otherwise
        script = b"".join(b"START " + harness.program_path(os.path.join(folder, name)).encode()
                          + b"\nSTOP\n" for name in names) + b"QUIT\n"
        code, both = harness.run_merged(["--session", "--no-overlay"], stdin=script)
        self.assertEqual(code, 0, both)
        lines = harness.output_lines(both)
        readies = [at for at, line in enumerate(lines) if line == b"READY"]
        self.assertEqual(len(readies), 3, lines)
        warnings = [at for at, line in enumerate(lines) if b"the file's name ends in" in line]
        self.assertEqual([lines[at] for at in warnings],
                         [b"WARNING the file's name ends in .ogg, but its format is wav",
                          b"WARNING the file's name ends in .flac, but its format is wav"])
        # Each before its own take's READY, after the previous take's end.
        self.assertLess(warnings[0], readies[0])
        self.assertTrue(readies[1] < warnings[1] < readies[2], lines)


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
