"""The recorder's protocol with its parent, end to end, on the real executable."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class Protocol(unittest.TestCase):
    def test_stop_keeps_a_complete_wav(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)])
        self.assertEqual(rec.next_line(), b"READY" + harness.EOL)
        self.assertEqual(rec.next_line(), b"LEVEL 0.000" + harness.EOL)
        rec.send(b"STOP\n")
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0)
        self.assertTrue(stdout.endswith(b"STOPPED " + harness.program_path(out).encode() + harness.EOL))
        self.assertEqual(stderr, harness.WARNING + harness.EOL)
        channels, width, rate, _ = harness.read_wav(out)
        self.assertEqual((channels, width, rate), (1, 2, 16000))


if __name__ == "__main__":
    unittest.main()
