"""The take as it happens, end to end: the AUDIO lines of --stream against the file's samples
(single runs, a session's take with its pre-roll, 24 kHz, a parent that stops reading, a
pause) and the SPEECH lines of --speech-events against the sound and TAKE's bounds."""

import array
import base64
import json
import math
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from take_e2e import play_file, sound_bounds, speech_file, take_of  # noqa: E402

EOL = harness.EOL
RATE = 16000


def audio_lines(lines):
    """The AUDIO lines' objects, in order, each with its index among lines as "at"."""
    found = []
    for at, line in enumerate(lines):
        if line.startswith(b"AUDIO "):
            audio = json.loads(line[len(b"AUDIO "):])
            audio["at"] = at
            found.append(audio)
    return found


def samples_of(audio):
    samples = array.array("h")
    samples.frombytes(base64.b64decode(audio["data"], validate=True))
    return samples


def joined(audios):
    samples = array.array("h")
    for audio in audios:
        samples.extend(samples_of(audio))
    return samples


def check_numbering(test, audios, rate=RATE):
    """seq from 0 without a gap; frames as the data hold; frame runs on without a jump."""
    frame = 0
    for seq, audio in enumerate(audios):
        test.assertEqual(audio["seq"], seq)
        test.assertEqual(audio["rate"], rate)
        test.assertEqual(audio["frames"], len(samples_of(audio)))
        test.assertGreater(audio["frames"], 0)
        test.assertEqual(audio["frame"], frame, "seq %d" % seq)
        frame += audio["frames"]


def loud_middle(samples, rate):
    loud = [i for i, s in enumerate(samples) if abs(s) > 8000]
    return samples[loud[0] + rate // 10:loud[-1] - rate // 10]


def tone_rms(samples, rate):
    part = loud_middle(samples, rate)
    return math.sqrt(sum(s * s for s in part) / len(part))


def tone_frequency(samples, rate):
    """The frequency of the loud middle of a tone, from its zero crossings."""
    part = loud_middle(samples, rate)
    crossings = [i for i in range(1, len(part)) if part[i - 1] < 0 <= part[i]]
    return (len(crossings) - 1) * rate / (crossings[-1] - crossings[0])


def lag_at_24000(samples, streamed, most=24):
    """How many 24 kHz frames `streamed` lies behind the 16 kHz `samples`, from the peak of
    their cross-correlation (the file's samples interpolated to 24 kHz), to a tenth of a
    frame."""
    count = min(len(streamed), len(samples) * 3 // 2) - 2 * most - 2
    reference = []
    for n in range(count):
        at = n * 2 / 3
        whole = int(at)
        part = at - whole
        reference.append(samples[whole] * (1 - part) + samples[whole + 1] * part)
    begin = 24000 // 4  # past the start, where the resampler has no history
    scores = {}
    for lag in range(-most, most + 1):
        if begin + lag < 0:
            continue
        scores[lag] = sum(reference[n] * streamed[n + lag] for n in range(begin, count))
    best = max(scores, key=scores.get)
    left, right = scores.get(best - 1), scores.get(best + 1)
    if left is None or right is None:
        return float(best)
    bend = left - 2 * scores[best] + right
    return best + (0.5 * (left - right) / bend if bend else 0.0)


class Stream(unittest.TestCase):
    def start(self, args=()):
        self.out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(self.out), "--no-overlay"]
                               + list(args))
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        return rec

    def grow(self, seconds):
        target = max(harness.file_size(self.out), 44) + seconds * 2 * RATE
        self.assertTrue(harness.wait_until(lambda: harness.file_size(self.out) >= target,
                                           timeout=seconds + 10),
                        "capture stalled at %d bytes" % harness.file_size(self.out))

    def stop(self, rec, command=b"STOP\n"):
        rec.send(command)
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)
        return harness.output_lines(stdout)

    def test_the_joined_audio_is_the_file(self):
        rec = self.start(["--stream"])
        tone = harness.play_tone(1.0, volume=0.4)
        self.addCleanup(harness.stop_sound, tone)
        self.grow(1.5)
        lines = self.stop(rec)
        samples = harness.check_complete_wav(self.out)
        audios = audio_lines(lines)
        check_numbering(self, audios)
        self.assertGreater(len(audios), 5, "a line at each tick, not one at the end")
        self.assertEqual(joined(audios).tobytes(), samples.tobytes())
        take = take_of(lines)
        self.assertEqual(take["streamDropped"], 0)
        self.assertLess(audios[-1]["at"], len(lines) - 2, "the last AUDIO line before TAKE")
        self.assertGreater(audios[0]["at"], lines.index(b"READY"))

    def test_without_stream_there_is_no_audio_line_and_no_field(self):
        rec = self.start()
        self.grow(0.3)
        lines = self.stop(rec)
        self.assertEqual(audio_lines(lines), [])
        self.assertNotIn("streamDropped", take_of(lines))

    def test_a_session_take_streams_its_preroll_and_nothing_while_armed(self):
        folder = harness.temp_dir(self)
        rec = harness.Recorder(["--session", "--no-overlay", "--stream"])
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"ARMED" + EOL)
        time.sleep(0.8)  # a full pre-roll
        for name in ("one.wav", "two.wav"):
            path = os.path.join(folder, name)
            rec.send(b"START " + harness.program_path(path).encode() + b"\n")
            self.assertEqual(rec.next_line(), b"READY" + EOL)
            time.sleep(0.6)
            rec.send(b"STOP\n")
            rec.wait_for(b"STOPPED ")
            self.assertEqual(rec.next_line(), b"ARMED" + EOL)
            time.sleep(0.4)
        rec.send(b"QUIT\n")
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)
        lines = harness.output_lines(stdout)
        takes = []
        current = None
        for line in lines:
            if line == b"READY":
                current = []
            elif line.startswith(b"TAKE "):
                takes.append((current, json.loads(line[len(b"TAKE "):])))
                current = None
            elif current is not None:
                current.append(line)
            else:
                self.assertFalse(line.startswith(b"AUDIO "), "an AUDIO line outside a take")
        self.assertEqual(len(takes), 2)
        for (take_lines, take), name in zip(takes, ("one.wav", "two.wav")):
            samples = harness.check_complete_wav(os.path.join(folder, name))
            self.assertGreater(take["preroll"], 0.3)
            audios = audio_lines(take_lines)
            check_numbering(self, audios)
            self.assertEqual(joined(audios).tobytes(), samples.tobytes(), name)
            self.assertEqual(take["streamDropped"], 0)

    def test_at_24000_the_same_audio_resampled(self):
        rec = self.start(["--stream", "--stream-rate", "24000"])
        self.grow(0.3)
        tone = harness.play_tone(1.5, volume=0.5, frequency=1000)
        self.addCleanup(harness.stop_sound, tone)
        self.grow(2.0)
        lines = self.stop(rec)
        samples = harness.check_complete_wav(self.out)
        audios = audio_lines(lines)
        check_numbering(self, audios, rate=24000)
        streamed = joined(audios)
        # The linear resampler holds back a frame or two at the end.
        self.assertAlmostEqual(len(streamed), len(samples) * 1.5, delta=4)
        self.assertAlmostEqual(tone_frequency(samples, RATE), 1000, delta=5)
        self.assertAlmostEqual(tone_frequency(streamed, 24000), 1000, delta=5)
        # The same loudness: the RMS of the tone's middle (a glitch of the sound server's own
        # would sway a peak, which the resampler's filter smooths).
        self.assertAlmostEqual(tone_rms(streamed, 24000) / tone_rms(samples, RATE), 1.0,
                               delta=0.05)

    def test_at_24000_the_stream_lies_about_2_frames_behind_the_file(self):
        # Noise, whose cross-correlation has one sharp peak: the lag that the README states.
        noise = harness.play_noise(6)
        self.addCleanup(harness.stop_sound, noise)
        rec = self.start(["--stream", "--stream-rate", "24000"])
        self.grow(2.0)
        lines = self.stop(rec)
        samples = harness.check_complete_wav(self.out)
        lag = lag_at_24000(samples, joined(audio_lines(lines)))
        print("the 24 kHz stream lies %.1f frames behind the file" % lag, file=sys.stderr)
        self.assertAlmostEqual(lag, 2.4, delta=0.5)  # 2.4 natively and under Wine

    def test_an_invalid_stream_rate_is_refused(self):
        for value in ("8000", "48000", "16k", ""):
            code, _, stderr = harness.run(["--output", "x.wav", "--stream", "--stream-rate", value])
            self.assertEqual(code, 2, value)
            self.assertIn(b"ERROR invalid value for --stream-rate", stderr)
        code, _, stderr = harness.run(["--output", "x.wav", "--protocol", "1", "--stream"],
                                      protocol=None)
        self.assertEqual(code, 2)
        self.assertIn(b"ERROR invalid value for --protocol", stderr)

    def test_no_audio_while_paused_and_the_frames_run_on(self):
        rec = self.start(["--stream"])
        self.grow(0.5)
        rec.send(b"PAUSE\n")
        rec.wait_for(b"PAUSED")
        # A tone that begins while paused starts in the file where the pause ends: every
        # frame from before the pause is in the lines before PAUSED.
        tone = harness.play_tone_now(3.0, volume=0.5)
        self.addCleanup(harness.stop_sound, tone)
        time.sleep(0.6)
        rec.send(b"RESUME\n")
        rec.wait_for(b"RESUMED")
        self.grow(0.5)
        lines = self.stop(rec)
        samples = harness.check_complete_wav(self.out)
        paused, resumed = lines.index(b"PAUSED"), lines.index(b"RESUMED")
        audios = audio_lines(lines)
        self.assertEqual([a for a in audios if paused < a["at"] < resumed], [])
        before = sum(a["frames"] for a in audios if a["at"] < paused)
        onset = next(i for i, s in enumerate(samples) if abs(s) >= 3000)
        self.assertAlmostEqual(before, onset, delta=8)
        check_numbering(self, audios)
        self.assertEqual(joined(audios).tobytes(), samples.tobytes())

    def test_a_parent_that_stops_reading_for_15_seconds(self):
        self.out = os.path.join(harness.temp_dir(self), "take.wav")
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        proc = subprocess.Popen(harness.command(["--output", harness.program_path(self.out),
                                                 "--no-overlay", "--stream"]),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        self.grow(15.0)  # nobody reads meanwhile; the take goes on
        stdout, stderr = proc.communicate(b"STOP\n", timeout=30)
        self.assertEqual(proc.returncode, 0, stderr)
        harness.check_no_sanitizer_report(stderr)
        harness.check_payloads(stdout)
        lines = harness.output_lines(stdout)
        self.assertTrue(lines[-1].startswith(b"STOPPED "))
        samples = harness.check_complete_wav(self.out)
        self.assertGreaterEqual(len(samples), 15 * RATE)
        audios = audio_lines(lines)
        self.assertEqual(audios[0]["seq"], 0)
        jumps = 0
        frame = 0
        for seq, audio in enumerate(audios):
            if seq > 0:  # the numbers of the lines made: a dropped line leaves its number out
                self.assertGreater(audio["seq"], audios[seq - 1]["seq"])
            if audio["frame"] != frame:
                jumps += audio["frame"] - frame
            frame = audio["frame"] + audio["frames"]
            part = samples[audio["frame"]:audio["frame"] + audio["frames"]]
            self.assertEqual(samples_of(audio).tobytes(), part.tobytes(), "seq %d" % seq)
        self.assertEqual(frame, len(samples), "the last line ends where the file does")
        take = take_of(lines)
        self.assertGreater(take["streamDropped"], 0)
        self.assertEqual(take["streamDropped"], jumps)
        self.assertEqual(take["streamDropped"], len(samples) - sum(a["frames"] for a in audios))
        # What waits for the parent is at most about 10 s of audio, and the newest is kept.
        self.assertLess(sum(a["frames"] for a in audios), 12 * RATE + 65536)


def loud_stretches(samples, threshold=300, hangover=0.3):
    """The sound's stretches in seconds: runs above threshold joined across gaps shorter than
    the detector's hangover."""
    stretches = []
    gap = int(hangover * RATE)
    for i, s in enumerate(samples):
        if abs(s) < threshold:
            continue
        if stretches and i - stretches[-1][1] < gap:
            stretches[-1][1] = i + 1
        else:
            stretches.append([i, i + 1])
    return [(a / RATE, b / RATE) for a, b in stretches]


class SpeechEvents(unittest.TestCase):
    def run_take(self, play, args, settle):
        self.out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(self.out), "--no-overlay",
                                "--speech-events"] + args)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        player = play()
        self.addCleanup(harness.stop_sound, player)
        settle(player)
        rec.send(b"STOP\n")
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)
        lines = harness.output_lines(stdout)
        events = [json.loads(line[len(b"SPEECH "):]) for line in lines
                  if line.startswith(b"SPEECH ")]
        last = max(i for i, line in enumerate(lines) if line.startswith(b"SPEECH "))
        self.assertLess(last, len(lines) - 2, "SPEECH lines before TAKE")
        return events, take_of(lines), harness.check_complete_wav(self.out)

    def check_pairs(self, events, take):
        kinds = [next(iter(e)) for e in events]
        self.assertEqual(kinds, ["start", "end"] * (len(kinds) // 2), events)
        self.assertEqual(len(kinds) % 2, 0)
        self.assertEqual(events[0]["start"], take["speech"][0])
        self.assertEqual(events[-1]["end"], take["speech"][1])
        return [(events[i]["start"], events[i + 1]["end"]) for i in range(0, len(events), 2)]

    def test_speech_with_pauses(self):
        speech = speech_file(harness.temp_dir(self),
                             ["Please take a note.", "The meeting moves to Thursday.",
                              "Send it to everyone."], lead_in=0.8, pause=1.0)

        def settle(player):
            self.assertEqual(player.wait(timeout=30), 0)
            time.sleep(0.8)  # past the last hangover

        events, take, samples = self.run_take(lambda: play_file(speech), [], settle)
        stretches = self.check_pairs(events, take)
        sounds = loud_stretches(samples)
        self.assertEqual(len(stretches), len(sounds), (stretches, sounds))
        for (start, end), (sound_start, sound_end) in zip(stretches, sounds):
            self.assertAlmostEqual(start, sound_start, delta=0.15)
            self.assertAlmostEqual(end, sound_end, delta=0.15)

    def test_a_take_that_ends_during_speech_gets_its_end_before_take(self):
        speech = speech_file(harness.temp_dir(self),
                             ["Please take a note.", "The meeting moves to Thursday, the fourth "
                              "of June, at ten in the morning."], lead_in=0.8, pause=0.6)

        def settle(player):
            # Within the second phrase, past the 1.5 s in which the detector tells a word from
            # a noise switched on.
            time.sleep(4.8)

        events, take, samples = self.run_take(lambda: play_file(speech), ["--stream"], settle)
        stretches = self.check_pairs(events, take)
        self.assertEqual(len(stretches), 2, stretches)
        self.assertAlmostEqual(stretches[-1][1], len(samples) / RATE, delta=0.05)


if __name__ == "__main__":
    unittest.main()
