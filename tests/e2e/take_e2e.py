"""The take's account, digital silence, the two limits and pause, end to end: what is played
into the sink against the TAKE line, the warning and the file."""

import array
import json
import math
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EOL = harness.EOL
RATE = 16000
BLOCK = 400 / RATE  # the largest block either build's back-end delivers, in seconds
SILENCE_WARNING = (b"WARNING the microphone delivers only silence; it may be muted or the wrong "
                   b"device")
SPEECH_THRESHOLD = 300  # well above the room's hiss (about 10), below espeak-ng's quietest sounds


def take_of(lines):
    """The TAKE line's object; raises unless there is exactly one, right before STOPPED."""
    takes = [i for i, line in enumerate(lines) if line.startswith(b"TAKE ")]
    if len(takes) != 1 or takes[0] != len(lines) - 2 or not lines[-1].startswith(b"STOPPED "):
        raise AssertionError("no single TAKE line right before STOPPED: %r" % lines[-4:])
    return json.loads(lines[takes[0]][len(b"TAKE "):])


def sound_bounds(samples, threshold=SPEECH_THRESHOLD):
    """Seconds from the file's start to its first and past its last sample above threshold."""
    loud = [i for i, s in enumerate(samples) if abs(s) >= threshold]
    if not loud:
        return None
    return loud[0] / RATE, (loud[-1] + 1) / RATE


def speech_file(folder, phrases, lead_in=1.0, pause=0.6):
    """espeak-ng's voice saying each phrase, after lead_in seconds of silence and with pause
    seconds between them, as a WAV file to play; returns its path."""
    parts = []
    for n, phrase in enumerate(phrases):
        part = os.path.join(folder, "phrase%d.wav" % n)
        subprocess.run(["espeak-ng", "-v", "en", "-s", "160", "-w", part, phrase], check=True)
        trimmed = os.path.join(folder, "trimmed%d.wav" % n)
        subprocess.run(["sox", part, trimmed, "silence", "1", "0.01", "0.1%", "reverse",
                        "silence", "1", "0.01", "0.1%", "reverse"], check=True)
        parts.append(trimmed)
    joined = os.path.join(folder, "speech.wav")
    pad = []
    for n, part in enumerate(parts):
        padded = os.path.join(folder, "padded%d.wav" % n)
        subprocess.run(["sox", part, padded, "pad", str(lead_in if n == 0 else pause), "0"],
                       check=True)
        pad.append(padded)
    subprocess.run(["sox"] + pad + [joined], check=True)
    return joined


def play_file(path):
    return subprocess.Popen(["sox", "-q", path, "-t", "pulseaudio", "mic"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# The paused tone: a sweep that rises by a fixed number of hertz each second, so that the audio
# on either side of the join differs in frequency by that rate times the time left out. A
# steady tone would hide the join whenever the pause holds a whole number of its periods.
SWEEP_FROM, SWEEP_TO, SWEEP_SECONDS = 500, 3500, 30
SWEEP_RATE = (SWEEP_TO - SWEEP_FROM) / SWEEP_SECONDS  # Hz per second
WINDOW = 160  # samples: 10 ms, over which the sweep moves by 1 Hz


def window_frequencies(samples):
    """The frequency of the sine in each window of WINDOW samples, in Hz: the least-squares fit
    of a sine's recurrence, x[n] + x[n - 2] = 2 cos(w) x[n - 1]. A window across a break in
    the sine is fitted badly: the median of each three neighbours passes over it."""
    fitted = []
    for start in range(0, len(samples) - WINDOW + 1, WINDOW):
        x = samples[start:start + WINDOW]
        num = sum(x[i - 1] * (x[i] + x[i - 2]) for i in range(2, WINDOW))
        den = sum(x[i - 1] * x[i - 1] for i in range(2, WINDOW))
        c = max(-1.0, min(1.0, num / (2.0 * den))) if den else 1.0
        fitted.append(math.acos(c) * RATE / (2.0 * math.pi))
    return [sorted(fitted[max(0, i - 1):i + 2])[len(fitted[max(0, i - 1):i + 2]) // 2]
            for i in range(len(fitted))]


def frequency_steps(samples, threshold=30.0):
    """(sample index, step in Hz) of each place where the swept sine's frequency jumps by more
    than threshold from one window to the next (neighbouring windows count once)."""
    freqs = window_frequencies(samples)
    steps = []
    for i in range(1, len(freqs)):
        if abs(freqs[i] - freqs[i - 1]) > threshold:
            if steps and i * WINDOW - steps[-1][0] <= 3 * WINDOW:
                continue
            before, after = freqs[max(0, i - 2)], freqs[min(len(freqs) - 1, i + 2)]
            # Less what the sweep itself rose over the four windows between the two.
            steps.append((i * WINDOW, after - before - SWEEP_RATE * 4 * WINDOW / RATE))
    return steps


class Take(unittest.TestCase):
    def start(self, args=()):
        self.out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(self.out)] + list(args))
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        return rec

    def grow(self, seconds):
        target = max(harness.file_size(self.out), 44) + seconds * 2 * RATE
        self.assertTrue(harness.wait_until(lambda: harness.file_size(self.out) >= target),
                        "capture stalled at %d bytes" % harness.file_size(self.out))

    def play(self, player):
        self.addCleanup(harness.stop_sound, player)
        self.assertEqual(player.wait(timeout=30), 0, "sox could not play into the sink")

    def stop(self, rec, command=b"STOP\n"):
        rec.send(command)
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)
        return harness.output_lines(stdout), stderr

    def check_figures(self, take, samples):
        """The figures that the file itself shows: exact, or within a block for its length."""
        self.assertAlmostEqual(take["seconds"], len(samples) / RATE, delta=BLOCK)
        peak = min(max((abs(s) for s in samples), default=0), 32767)
        self.assertEqual(take["peak"], round(peak * 1000 // 32767 / 1000, 3))
        self.assertEqual(take["clipped"], sum(1 for s in samples if abs(s) >= 32767))
        self.assertEqual(take["silent"], not any(samples))
        self.assertEqual(take["gaps"], 0)
        self.assertEqual(take["paused"], 0.0)

    def test_a_tone_of_known_length_and_level(self):
        rec = self.start()
        self.grow(0.5)
        self.play(harness.play_tone(1.0, volume=0.5))
        self.grow(0.5)
        lines, stderr = self.stop(rec)
        samples = harness.check_complete_wav(self.out)
        take = take_of(lines)
        self.check_figures(take, samples)
        # Against what was played: a busy sound server can add a click of its own.
        self.assertAlmostEqual(take["peak"], 0.5, delta=0.05)
        self.assertEqual(take["clipped"], 0)
        self.assertNotIn(SILENCE_WARNING, stderr)
        played = sound_bounds(samples, 3000)
        self.assertAlmostEqual(played[1] - played[0], 1.0, delta=0.1, msg="the tone as played")
        self.assertIsNotNone(take["speech"])
        self.assertAlmostEqual(take["speech"][0], played[0], delta=0.15)
        self.assertAlmostEqual(take["speech"][1], played[1], delta=0.15)

    def test_a_clipped_tone(self):
        rec = self.start()
        self.grow(0.3)
        self.play(harness.play_tone(1.0, volume=2.0))
        self.grow(0.3)
        lines, _ = self.stop(rec)
        samples = harness.check_complete_wav(self.out)
        take = take_of(lines)
        self.check_figures(take, samples)
        self.assertEqual(take["peak"], 1.0)
        self.assertGreater(take["clipped"], 1000, "a second of a tone at twice full scale")

    def test_speech_after_a_second_of_silence(self):
        speech = speech_file(harness.temp_dir(self),
                             ["Please take a note.", "The meeting moves to Thursday."])
        rec = self.start()
        self.grow(0.2)
        self.play(play_file(speech))
        self.grow(0.5)
        lines, _ = self.stop(rec)
        samples = harness.check_complete_wav(self.out)
        take = take_of(lines)
        self.check_figures(take, samples)
        spoken = sound_bounds(samples)
        self.assertGreater(spoken[0], 1.0, "the lead-in of silence")
        self.assertAlmostEqual(take["speech"][0], spoken[0], delta=0.15)
        self.assertAlmostEqual(take["speech"][1], spoken[1], delta=0.15)

    def test_a_muted_source_is_reported_once_and_its_take_is_silent(self):
        subprocess.run(["pactl", "set-source-mute", "mic.monitor", "1"], check=True)
        self.addCleanup(subprocess.run, ["pactl", "set-source-mute", "mic.monitor", "0"],
                        check=True)
        rec = self.start()
        self.grow(4.0)  # past both the first 1.5 s and a later run of 3 s
        lines, stderr = self.stop(rec)
        samples = harness.check_complete_wav(self.out)
        self.assertEqual(stderr.count(SILENCE_WARNING + EOL), 1, stderr)
        take = take_of(lines)
        self.check_figures(take, samples)
        self.assertIs(take["silent"], True)
        self.assertIsNone(take["speech"])

    def test_the_room_alone_is_neither_silence_nor_speech(self):
        rec = self.start()
        self.grow(2.0)
        lines, stderr = self.stop(rec)
        take = take_of(lines)
        self.assertNotIn(SILENCE_WARNING, stderr)
        self.assertIs(take["silent"], False)
        self.assertIsNone(take["speech"])

    def test_a_cancelled_take_gets_no_account(self):
        rec = self.start()
        self.grow(0.3)
        lines, _ = self.stop(rec, b"CANCEL\n")
        self.assertEqual(lines[-1], b"CANCELLED")
        self.assertFalse([line for line in lines if line.startswith(b"TAKE")])

    def test_max_seconds_ends_the_take_with_two_seconds_in_the_file(self):
        tone = harness.play_tone(10, volume=0.5)
        self.addCleanup(harness.stop_sound, tone)
        rec = self.start(["--max-seconds", "2"])
        rec.wait_for(b"STOPPED", timeout=30)  # no command, and input stays open: the limit
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)
        lines = harness.output_lines(stdout)
        self.assertEqual(lines[-3], b'AUTOSTOP {"reason": "max-seconds"}')
        samples = harness.check_complete_wav(self.out)
        self.assertAlmostEqual(len(samples) / RATE, 2.0, delta=BLOCK)
        self.assertAlmostEqual(take_of(lines)["seconds"], 2.0, delta=BLOCK)

    def test_a_stop_before_the_limit_is_no_autostop(self):
        rec = self.start(["--max-seconds", "30", "--stop-after-silence", "5"])
        self.grow(1.0)
        lines, _ = self.stop(rec)
        self.assertFalse([line for line in lines if line.startswith(b"AUTOSTOP")], lines)
        take_of(lines)

    def test_stop_after_silence_waits_out_a_short_pause_and_ends_after_the_speech(self):
        # The 0.6 s pause between the phrases is shorter than the second asked for.
        speech = speech_file(harness.temp_dir(self),
                             ["Please take a note.", "The meeting moves to Thursday."])
        rec = self.start(["--stop-after-silence", "1"])
        player = play_file(speech)
        self.addCleanup(harness.stop_sound, player)
        rec.wait_for(b"STOPPED", timeout=30)
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)
        lines = harness.output_lines(stdout)
        self.assertEqual(lines[-3], b'AUTOSTOP {"reason": "silence"}')
        samples = harness.check_complete_wav(self.out)
        spoken = sound_bounds(samples)
        take = take_of(lines)
        ended = len(samples) / RATE
        # Both phrases are in the file: the take did not end in the pause between them.
        self.assertGreater(spoken[1] - spoken[0], 3.0, "the second phrase is missing")
        self.assertGreaterEqual(ended - spoken[1], 1.0 - 0.15)
        self.assertLessEqual(ended - spoken[1], 1.5)
        self.assertAlmostEqual(take["speech"][1], spoken[1], delta=0.15)

    def test_stop_after_silence_never_ends_a_take_without_speech(self):
        rec = self.start(["--stop-after-silence", "1"])
        self.grow(3.0)
        self.assertIsNone(rec.proc.poll(), "the take ended with nobody speaking")
        lines, _ = self.stop(rec)
        self.assertFalse([line for line in lines if line.startswith(b"AUTOSTOP")], lines)

    def test_a_pause_leaves_its_seconds_out_of_the_file(self):
        tone = harness.play_tone(SWEEP_SECONDS, volume=0.5,
                                 frequency="%d:%d" % (SWEEP_FROM, SWEEP_TO))
        self.addCleanup(harness.stop_sound, tone)
        started = time.monotonic()
        rec = self.start(["--max-seconds", "30"])
        self.grow(1.0)
        pause_sent = time.monotonic()
        rec.send(b"PAUSE\n")
        rec.wait_for(b"PAUSED", timeout=5)
        paused_seen = time.monotonic()
        paused_at = harness.file_size(self.out)
        join = (paused_at - 44) // 2
        time.sleep(1.0)
        self.assertLess(harness.file_size(self.out) - paused_at, 0.1 * 2 * RATE,
                        "the file grew while paused")
        resume_sent = time.monotonic()
        rec.send(b"PAUSE\nRESUME\n")  # the repeated PAUSE gets no answer
        rec.wait_for(b"RESUMED", timeout=5)
        resumed_seen = time.monotonic()
        self.grow(1.0)
        lines, _ = self.stop(rec)
        wall = time.monotonic() - started
        samples = harness.check_complete_wav(self.out)
        take = take_of(lines)
        self.assertEqual([line for line in lines if line in (b"PAUSED", b"RESUMED")],
                         [b"PAUSED", b"RESUMED"])
        # The pause began after PAUSE was sent and before PAUSED arrived, and ended likewise:
        # bounds that hold however slowly the machine answers (three decimals: 1 ms of slack).
        self.assertGreater(take["paused"], resume_sent - paused_seen - 0.001)
        self.assertLess(take["paused"], resumed_seen - pause_sent + 0.001)
        self.assertAlmostEqual(take["seconds"], len(samples) / RATE, delta=BLOCK)
        self.assertLess(take["seconds"] + take["paused"], wall)
        loud = sound_bounds(samples, 3000)
        first = int(loud[0] * RATE) + 800
        steps = [(first + at, step) for at, step in
                 frequency_steps(samples[first:int(loud[1] * RATE) - 800])]
        # One step, where the file stood when PAUSED came (the file grows with each block), by
        # as much as the sweep rose meanwhile: the time left out is the time paused.
        self.assertEqual(len(steps), 1, "steps %r, the join at %d" % (steps, join))
        at, step = steps[0]
        self.assertLess(abs(at - join), 0.03 * RATE, "steps %r, the join at %d" % (steps, join))
        # Blocks are held back for the pause as they are handed over, a little after they were
        # captured: the time left out follows the time paused within that delay.
        self.assertAlmostEqual(step / SWEEP_RATE, take["paused"], delta=0.25,
                               msg="the audio left out at the join")

    def test_no_level_lines_while_paused(self):
        noise = harness.play_noise(30)
        self.addCleanup(harness.stop_sound, noise)
        rec = self.start()
        self.grow(0.5)
        rec.send(b"PAUSE\n")
        time.sleep(1.0)
        rec.send(b"RESUME\n")
        rec.wait_for(b"RESUMED", timeout=5)
        self.grow(0.5)
        lines, _ = self.stop(rec)
        paused, resumed = lines.index(b"PAUSED"), lines.index(b"RESUMED")
        self.assertEqual(lines[paused + 1:resumed], [])
        self.assertTrue(any(line.startswith(b"LEVEL") for line in lines[:paused]))
        self.assertTrue(any(line.startswith(b"LEVEL") for line in lines[resumed:]))

    def test_stop_while_paused_leaves_a_final_file(self):
        rec = self.start()
        self.grow(0.5)
        rec.send(b"PAUSE\n")
        rec.wait_for(b"PAUSED", timeout=5)
        time.sleep(0.5)
        lines, _ = self.stop(rec)
        samples = harness.check_complete_wav(self.out)
        take = take_of(lines)
        self.assertAlmostEqual(take["seconds"], len(samples) / RATE, delta=BLOCK)
        self.assertGreater(take["paused"], 0.4)


if __name__ == "__main__":
    unittest.main()
