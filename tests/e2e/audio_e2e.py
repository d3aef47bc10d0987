"""Real audio end to end: what is played into the sink that the default capture device
records must show in the level lines and arrive unchanged in the WAV file."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EOL = harness.EOL
SETTLE_BYTES = 0.3 * 32000  # of recording, before and after the tone
HALF_SCALE_PEAK = 16384


def levels_of(stdout):
    lines = harness.output_lines(stdout)
    return [float(line[len(b"LEVEL "):]) for line in lines if line.startswith(b"LEVEL ")]


def typical_peak(samples, period=16):
    """The median of the largest magnitude in each period-long stretch."""
    peaks = sorted(max(abs(s) for s in samples[i:i + period])
                   for i in range(0, len(samples) - period + 1, period))
    return peaks[len(peaks) // 2]


def dominant_frequency(samples, rate=16000):
    """Hz, from the zero crossings of the samples."""
    crossings = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
    return crossings / 2.0 / (len(samples) / float(rate))


class RealAudio(unittest.TestCase):
    def record(self, during):
        """Records while during() runs, with some recording before and after it; returns
        (level values, samples)."""
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)])
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        self.assertRegex(rec.next_line().rstrip(EOL), harness.DEVICE)
        self.assertEqual(rec.next_line(), b"LEVEL 0.000" + EOL, "the first tick's line")
        self.grow(out, SETTLE_BYTES)
        during()
        self.grow(out, SETTLE_BYTES)
        rec.send(b"STOP\n")
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0)
        self.assertEqual(stderr, harness.WARNING + EOL)
        return levels_of(stdout), harness.check_complete_wav(out)

    def grow(self, path, by):
        target = max(harness.file_size(path), 44) + by
        self.assertTrue(harness.wait_until(lambda: harness.file_size(path) >= target),
                        "capture stalled at %d bytes" % harness.file_size(path))

    def test_a_half_scale_sine_reads_half_and_is_recorded_as_played(self):
        def play():
            tone = harness.play_tone(1.5, volume=0.5, frequency=1000)
            self.addCleanup(lambda: (tone.kill(), tone.wait()))
            self.assertEqual(tone.wait(timeout=20), 0, "sox could not play into the sink")

        levels, samples = self.record(play)
        self.assertTrue(any(0.45 <= level <= 0.55 for level in levels), levels)
        loud = [i for i, s in enumerate(samples) if abs(s) > HALF_SCALE_PEAK // 2]
        self.assertTrue(loud, "the tone never reached the file")
        # The middle of the tone, clear of its onset and end.
        middle = samples[loud[0] + 1600:loud[-1] - 1600]
        self.assertGreater(len(middle), 8000, "less than half a second of tone was recorded")
        # The typical peak of one period: a frame lost under load makes the resampler ring
        # for a moment, which a plain maximum would take for gain.
        self.assertAlmostEqual(typical_peak(middle), HALF_SCALE_PEAK, delta=HALF_SCALE_PEAK * 0.05)
        self.assertAlmostEqual(dominant_frequency(middle), 1000, delta=30)

    def test_silence_reads_zero(self):
        levels, samples = self.record(lambda: None)
        self.assertEqual(levels, [0.0], "only the first tick's line: the level never changes")
        self.assertGreater(len(samples), 0)
        self.assertLessEqual(max(abs(s) for s in samples), 32, "louder than level 0")


if __name__ == "__main__":
    unittest.main()
