"""A session of many takes, end to end: armed between takes, the pre-roll at the head of each
file, the seam to the live audio, release and arm, and the takes that cannot start."""

import array
import json
import math
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EOL = harness.EOL

# The seam's tone: a block lost or doubled at the seam (160 or 400 samples) would hold a
# whole number of periods of a 1000 Hz tone and leave no trace; this one moves by 5/16 of a
# period with each 160 samples.
SEAM_TONE_HZ = 1031.25


def phase_jumps(samples, hz, threshold=2500):
    """Where a steady sine of hz breaks: a sine's every sample is 2 cos(w) times the one
    before less the one before that; the places where that misses by more than threshold,
    counted once per 10 ms."""
    k = 2.0 * math.cos(2.0 * math.pi * hz / RATE)
    jumps, last = [], -RATE
    for i in range(2, len(samples)):
        if abs(samples[i] - k * samples[i - 1] + samples[i - 2]) > threshold:
            if i - last > RATE // 100:
                jumps.append(i)
            last = i
    return jumps
RATE = 16000


def samples_of(path):
    channels, width, rate, frames = harness.read_wav(path)
    assert (channels, width, rate) == (1, 2, RATE), (channels, width, rate)
    return array.array("h", frames)


class SessionTakes(unittest.TestCase):
    def open_session(self, args=()):
        self.folder = harness.temp_dir(self)
        rec = harness.Recorder(["--session", "--no-overlay"] + list(args))
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"ARMED" + EOL)
        self.assertEqual(os.listdir(self.folder), [], "no file while armed")
        return rec

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, rec, name):
        rec.send(b"START " + harness.program_path(self.path(name)).encode() + b"\n")
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        self.assertTrue(rec.next_line().startswith(b"DEVICE "))

    def stop(self, rec, name, after=b"ARMED"):
        """STOP, then the take's lines; returns TAKE's object."""
        rec.send(b"STOP\n")
        take = json.loads(rec.wait_for(b"TAKE ")[len(b"TAKE "):])
        self.assertEqual(rec.next_line(), b"STOPPED " + harness.program_path(self.path(name)).encode()
                         + EOL)
        self.assertEqual(rec.next_line(), after + EOL)
        harness.check_complete_wav(self.path(name))
        return take

    def quit(self, rec):
        rec.send(b"QUIT\n")
        code, _, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)
        return stderr

    def test_twenty_takes_each_a_valid_file_with_its_preroll(self):
        rec = self.open_session()
        time.sleep(0.6)  # a full pre-roll for the first take
        for n in range(20):
            name = "take%02d.wav" % n
            self.start(rec, name)
            time.sleep(0.15)
            take = self.stop(rec, name)
            self.assertIn("preroll", take)
            self.assertGreaterEqual(take["preroll"], 0.0)
            self.assertLessEqual(take["preroll"], 0.5)
            self.assertAlmostEqual(len(samples_of(self.path(name))) / RATE, take["seconds"],
                                   delta=0.001)
            self.assertGreaterEqual(take["seconds"], take["preroll"])
        self.assertEqual(len(os.listdir(self.folder)), 20)
        self.assertEqual(self.quit(rec), b"")

    def test_a_tone_that_ended_before_start_is_at_the_head_of_the_file(self):
        rec = self.open_session()
        tone = harness.play_tone_now(0.25, 0.5)
        self.addCleanup(harness.stop_sound, tone)
        tone.wait(timeout=10)
        time.sleep(0.2)  # the burst ends about 200 ms before START
        self.start(rec, "burst.wav")
        time.sleep(0.3)
        take = self.stop(rec, "burst.wav")
        samples = samples_of(self.path("burst.wav"))
        head = samples[:int(take["preroll"] * RATE)]
        self.assertAlmostEqual(take["preroll"], 0.5, delta=0.05)
        self.assertGreater(max(abs(s) for s in head), 10000, "the burst is in the pre-roll")
        tail = samples[int(take["preroll"] * RATE):]
        self.assertLess(max(abs(s) for s in tail), 2000, "and only there")
        self.quit(rec)

    def test_a_tone_across_the_seam_keeps_its_phase(self):
        rec = self.open_session()
        tone = harness.play_tone_now(4, 0.5, SEAM_TONE_HZ)
        self.addCleanup(harness.stop_sound, tone)
        time.sleep(0.8)
        self.start(rec, "seam.wav")
        time.sleep(1.0)
        take = self.stop(rec, "seam.wav")
        samples = samples_of(self.path("seam.wav"))
        seam = int(take["preroll"] * RATE)
        self.assertGreater(seam, RATE // 4)
        jumps = phase_jumps(samples[RATE // 50:], SEAM_TONE_HZ)  # past the tone's own start
        if harness.ON_WINDOWS:
            # Wine's audio path itself breaks a steady tone now and then; the seam must not.
            jumps = [j for j in jumps if abs(j + RATE // 50 - seam) < RATE // 10]
        self.assertEqual(jumps, [], "a sample lost or doubled (the seam is at %d)" % seam)
        self.quit(rec)

    def test_cancel_deletes_only_its_own_take(self):
        rec = self.open_session()
        self.start(rec, "kept.wav")
        self.stop(rec, "kept.wav")
        self.start(rec, "dropped.wav")
        rec.send(b"CANCEL\n")
        rec.wait_for(b"CANCELLED")
        self.assertEqual(rec.next_line(), b"ARMED" + EOL)
        self.assertEqual(sorted(os.listdir(self.folder)), ["kept.wav"])
        self.quit(rec)

    def test_released_after_a_while_then_a_cold_start(self):
        rec = self.open_session(["--release-after", "1"])
        self.assertEqual(rec.next_line(timeout=5), b"RELEASED" + EOL)
        tone = harness.play_tone_now(3, 0.5)
        self.addCleanup(harness.stop_sound, tone)
        self.start(rec, "cold.wav")
        time.sleep(0.5)
        take = self.stop(rec, "cold.wav")
        self.assertEqual(take["preroll"], 0.0, "a cold take has no pre-roll")
        samples = samples_of(self.path("cold.wav"))
        self.assertGreater(max(abs(s) for s in samples[:800]), 10000,
                           "READY came once the first audio was in the file")
        self.quit(rec)

    def test_release_and_arm(self):
        rec = self.open_session()
        rec.send(b"RELEASE\n")
        self.assertEqual(rec.next_line(), b"RELEASED" + EOL)
        rec.send(b"STOP\nPAUSE\nARM\n")
        self.assertEqual(rec.next_line(), b"ARMED" + EOL)
        self.start(rec, "again.wav")
        rec.send(b"RELEASE\n")
        time.sleep(0.3)
        self.stop(rec, "again.wav", after=b"RELEASED")
        self.assertEqual(self.quit(rec), b"")

    def test_the_session_ends_during_a_take_with_a_complete_file(self):
        endings = [("QUIT", lambda rec: rec.send(b"QUIT\n")),
                   ("the end of input", lambda rec: rec.close_stdin()),
                   ("a signal", lambda rec: rec.proc.send_signal(signal.SIGINT))]
        for why, end in endings:
            with self.subTest(why):
                rec = self.open_session()
                self.start(rec, "last.wav")
                time.sleep(0.3)
                end(rec)
                code, stdout, stderr = rec.finish()
                self.assertEqual(code, 0, stderr)
                lines = harness.output_lines(stdout)
                self.assertTrue(lines[-2].startswith(b"TAKE "), lines[-3:])
                self.assertTrue(lines[-1].startswith(b"STOPPED "), lines[-3:])
                harness.check_complete_wav(self.path("last.wav"))

    def test_a_session_between_takes_ends_on_a_signal_or_the_end_of_input(self):
        # Between takes the main thread sleeps until something is due, and released nothing
        # is: what ends the session must wake it.
        endings = [("a signal", lambda rec: rec.proc.send_signal(signal.SIGINT)),
                   ("the end of input", lambda rec: rec.close_stdin())]
        for state in (b"ARMED", b"RELEASED"):
            for why, end in endings:
                with self.subTest(why, state=state):
                    rec = self.open_session()
                    if state == b"RELEASED":
                        rec.send(b"RELEASE\n")
                        self.assertEqual(rec.next_line(), b"RELEASED" + EOL)
                    end(rec)
                    code, stdout, stderr = rec.finish(timeout=10)
                    self.assertEqual(code, 0, stderr)
                    self.assertTrue(stdout.endswith(state + EOL), stdout)
                    self.assertEqual(os.listdir(self.folder), [])

    def test_a_take_that_cannot_start_leaves_the_session_armed(self):
        # (the path's name in the folder, the WARNING's text)
        cases = [
            (os.path.join("no such folder", "x.wav"), b"encoder init failed: -7"),
            # STOPPED would carry the CR, which ends a line for many readers
            ("cr\rmid.wav", b"invalid path"),
        ]
        for name, text in cases:
            with self.subTest(text):
                rec = self.open_session()
                rec.send(b"START " + harness.program_path(self.path(name)).encode() + b"\n")
                self.assertEqual(rec.next_line(), b"ARMED" + EOL, "ARMED without READY: no take")
                self.assertEqual(os.listdir(self.folder), [], "no file")
                self.start(rec, "next.wav")
                self.stop(rec, "next.wav")
                stderr = self.quit(rec)
                self.assertEqual(stderr, b"WARNING take not started: " + text + EOL)

    def test_a_session_takes_no_output(self):
        folder = harness.temp_dir(self)
        out = os.path.join(folder, "x.wav")
        code, stdout, stderr = harness.run(["--session", "--output", harness.program_path(out)])
        self.assertEqual((code, stdout), (2, b""))
        self.assertEqual(stderr, b"ERROR invalid value for --session" + EOL)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
