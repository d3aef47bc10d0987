"""The overlay's close and session-end messages under Wine with a display: each finishes the
take as STOP does, and at a logoff the file is complete before the system may end the
process. A small cross-built program sends the messages from another process, as Windows
does."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EOL = harness.EOL
SEND = os.environ.get("ORLENDA_SEND_MESSAGE_EXE", "")


def send(*args):
    done = subprocess.run([harness.WINE, SEND] + list(args), capture_output=True, timeout=30,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode().strip()


@unittest.skipUnless(harness.ON_WINDOWS, "the Windows overlay's messages")
class SessionMessages(unittest.TestCase):
    def start(self, out, args=()):
        rec = harness.Recorder(["--output", harness.program_path(out)] + list(args),
                               display=True)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 3200))
        return rec

    def test_close_finishes_the_take_as_stop_does(self):
        # What taskkill without /F sends. Standard input stays open throughout.
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = self.start(out)
        self.assertEqual(send("close"), (0, ""))
        self.assertEqual(rec.proc.wait(timeout=10), 0)
        _, stdout, stderr = rec.finish()
        self.assertTrue(stdout.endswith(b"STOPPED " + harness.program_path(out).encode() + EOL))
        self.assertEqual(stderr, b"")
        self.assertGreater(len(harness.check_complete_wav(out)), 1600)

    def test_the_file_is_complete_when_the_session_end_message_returns(self):
        for args in [(), ("--no-overlay",)]:
            with self.subTest(args=args):
                self.check_session_end(args)

    def check_session_end(self, args):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = self.start(out, args)
        code, report = send("endsession", harness.program_path(out))
        self.assertEqual(code, 0, report)
        words = report.split()
        self.assertEqual(words[0], "closed", "the recorder still held the file: " + report)
        size, data = int(words[1]), int(words[2])
        self.assertEqual(data, size - 44, "the header's sizes were not final: " + report)
        # Windows would end the process now; here it goes on to finish as after STOP.
        self.assertEqual(rec.proc.wait(timeout=10), 0)
        _, stdout, _ = rec.finish()
        self.assertTrue(stdout.endswith(b"STOPPED " + harness.program_path(out).encode() + EOL))
        self.assertEqual(len(harness.check_complete_wav(out)) * 2, data)


if __name__ == "__main__":
    unittest.main()
