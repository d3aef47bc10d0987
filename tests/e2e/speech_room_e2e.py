"""Speech in a noisy room, end to end: one table of rooms (noise kind x level x voice), each
played into a null sink of its own in the test's sound server while the recorder records that
sink's monitor with --speech-events and --stop-after-silence. The voice's true bounds in the
take come from the voice itself, found in the recording by its envelope. Rows run side by
side, one per sink.

Each row with a voice checks: the first SPEECH start from 150 ms before to 250 ms after the
voice's first sound, the last SPEECH end from 200 ms before to 600 ms after its last, TAKE's
speech the same, and AUTOSTOP "silence" no sooner than the silence limit after the last sound
and no later than 0.8 s past it. A row without a voice: no SPEECH line, "speech" null, and the
take still running after 7 s, when it is stopped."""

import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import room_sounds  # noqa: E402
from take_e2e import take_of  # noqa: E402

EOL = harness.EOL
RATE = room_sounds.RATE
SINKS = 6
SILENCE_LIMIT = 1.5
VOICE_AFTER_READY = 1.5  # seconds: the voice begins this long after READY
NOISE_SECONDS = 16
ALONE_SECONDS = 7.0
KINDS = ("rumble", "fan", "hiss", "hum", "traffic")

# name, noise kind (None: the quiet room alone), dB below the voice, when the noise begins
# ("before" the take or "with" it), and what is heard besides: a voice or a knock of the room.
ROWS = [("quiet room, recorded voice", None, 0, "before", "voice"),
        ("quiet room, speaker 18 dB quieter", None, 0, "before", "quiet voice"),
        ("quiet room, espeak-ng's voice", None, 0, "before", "espeak"),
        ("typing alone", None, 0, "with", "typing"),
        ("knocks alone", None, 0, "with", "knocks")]
for _kind in KINDS:
    for _when in ("before", "with"):
        for _db in (20, 10):
            ROWS.append(("%s %d dB below, %s the take" % (_kind, _db, _when), _kind, _db, _when,
                         "voice"))
        ROWS.append(("%s alone, %s the take" % (_kind, _when), _kind, 10, _when, None))
ROWS.append(("hiss 10 dB below, espeak-ng's voice", "hiss", 10, "before", "espeak"))


def envelope(samples, hop):
    """Sum of the first difference's magnitude over each hop of samples: the rumble and the
    hum of a room weigh little in it."""
    out = []
    for at in range(0, len(samples) - hop, hop):
        out.append(sum(abs(samples[i + 1] - samples[i]) for i in range(at, at + hop)))
    return out


def best_lag(signal, pattern, lags):
    """The lag among lags at which pattern, mean removed, best matches signal."""
    mean = sum(pattern) / len(pattern)
    centred = [p - mean for p in pattern]
    best, best_score = None, None
    for lag in lags:
        window = signal[lag:lag + len(pattern)]
        if len(window) < len(pattern):
            break
        score = sum(c * w for c, w in zip(centred, window))
        if best_score is None or score > best_score:
            best, best_score = lag, score
    return best


def voice_offset(recorded, voice, part):
    """Where the voice begins in the recording, in samples, as its samples in range part show
    (by 10 ms envelopes, then by 1 ms): the head and the tail are each placed by themselves,
    near where the whole voice is, so that a frame that the sound server dropped between them
    moves neither."""
    whole = best_lag(envelope(recorded, 160), envelope(voice, 160),
                     range(0, max(1, (len(recorded) - len(voice)) // 160)))
    if whole is None:
        raise AssertionError("the recording is shorter than the voice")
    piece = voice[part.start:part.stop]
    at = whole + part.start // 160
    coarse = best_lag(envelope(recorded, 160), envelope(piece, 160),
                      range(max(0, at - 30), at + 31)) - part.start // 160
    at = coarse * 10 + part.start // 16
    fine = best_lag(envelope(recorded, 16), envelope(piece, 16), range(max(0, at - 20), at + 21))
    return fine * 16 - part.start


def unload_sinks(name):
    modules = subprocess.run(["pactl", "list", "short", "modules"], check=True,
                             capture_output=True).stdout.decode().splitlines()
    for line in modules:
        fields = line.split("\t")
        if len(fields) > 2 and "sink_name=%s " % name in fields[2] + " ":
            subprocess.run(["pactl", "unload-module", fields[0]], check=False)


class Room:
    """One null sink of the test's server, with the quiet room's hiss always playing into it
    (a monitor with no stream delivers nothing)."""

    def __init__(self, n):
        self.sink = "speechroom%d" % n
        unload_sinks(self.sink)  # one that a killed run left
        self.name = "Monitor of Speech-room-%d" % n
        out = subprocess.run(["pactl", "load-module", "module-null-sink",
                              "sink_name=" + self.sink, "rate=16000", "channels=1",
                              "sink_properties=device.description=Speech-room-%d" % n],
                             check=True, capture_output=True)
        self.module = out.stdout.decode().strip()
        self.hiss = self.play_synth("whitenoise", "vol", "0.0003")

    def play_synth(self, *args):
        return subprocess.Popen(["sox", "-q", "-n", "-t", "pulseaudio", self.sink, "synth",
                                 "3600"] + list(args),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def play(self, path):
        return subprocess.Popen(["sox", "-q", path, "-t", "pulseaudio", self.sink],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        harness.stop_sound(self.hiss)
        subprocess.run(["pactl", "unload-module", self.module], check=False)


class SpeechInARoom(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="orlenda-rooms-")
        folder = cls.folder
        voice = room_sounds.recorded_voice(folder)
        level = room_sounds.voice_level(voice)
        espeak = room_sounds.synthetic_voice(folder)
        cls.voices = {
            "voice": voice,
            "quiet voice": room_sounds.scaled(voice, 10 ** (-18 / 20)),
            "espeak": room_sounds.scaled(espeak, level / room_sounds.voice_level(espeak)),
        }
        cls.files = {}
        for name, samples in cls.voices.items():
            cls.files[name] = room_sounds.write_wav(os.path.join(folder, name + ".wav"), samples)
        cls.files["typing"] = room_sounds.write_wav(
            os.path.join(folder, "typing.wav"), room_sounds.typing(ALONE_SECONDS + 2, 9000))
        cls.files["knocks"] = room_sounds.write_wav(
            os.path.join(folder, "knocks.wav"), room_sounds.knocks(ALONE_SECONDS + 2, 12000))
        for kind in KINDS:
            for db in (20, 10):
                samples = room_sounds.noise(kind, NOISE_SECONDS, level * 10 ** (-db / 20), folder)
                cls.files[(kind, db)] = room_sounds.write_wav(
                    os.path.join(folder, "%s-%d.wav" % (kind, db)), samples)
        cls.rooms = [Room(n) for n in range(SINKS)]
        cls.free = list(cls.rooms)
        cls.lock = threading.Lock()

    @classmethod
    def tearDownClass(cls):
        for room in cls.rooms:
            room.close()
        subprocess.run(["rm", "-rf", cls.folder], check=False)

    def run_row(self, row):
        """Records one row in a free room; the row's figures, or raises AssertionError."""
        with self.lock:
            room = self.free.pop()
        players = []
        try:
            return self.record(row, room, players)
        finally:
            for player in players:
                harness.stop_sound(player)
            with self.lock:
                self.free.append(room)

    def record(self, row, room, players):
        name, kind, db, when, heard = row
        out = os.path.join(self.folder, "take-%s.wav" % name.replace(" ", "-").replace(",", ""))
        if kind and when == "before":
            players.append(room.play(self.files[(kind, db)]))
            time.sleep(1.0)
        rec = harness.Recorder(["--output", harness.program_path(out), "--device", room.name,
                                "--no-overlay", "--speech-events", "--stop-after-silence",
                                str(SILENCE_LIMIT), "--max-seconds", "25"])
        try:
            if rec.next_line(timeout=30) != b"READY" + EOL:
                raise AssertionError("%s: no READY" % name)
            if kind and when == "with":
                players.append(room.play(self.files[(kind, db)]))
            voice = heard in self.voices
            if heard in ("typing", "knocks"):
                players.append(room.play(self.files[heard]))
            if voice:
                time.sleep(VOICE_AFTER_READY)
                players.append(room.play(self.files[heard]))
                rec.wait_for(b"STOPPED", timeout=40)
            else:
                time.sleep(ALONE_SECONDS)
                if rec.proc.poll() is not None:
                    raise AssertionError("%s: the take ended with nobody speaking" % name)
                rec.send(b"STOP\n")
            code, stdout, stderr = rec.finish()
        finally:
            rec.kill()
        if code != 0:
            raise AssertionError("%s: exit %d, %r" % (name, code, stderr))
        lines = harness.output_lines(stdout)
        take = take_of(lines)
        events = [json.loads(line[len(b"SPEECH "):]) for line in lines
                  if line.startswith(b"SPEECH ")]
        autostop = [line for line in lines if line.startswith(b"AUTOSTOP ")]
        samples = harness.check_complete_wav(out)
        if not voice:
            if events or take["speech"] is not None or autostop:
                raise AssertionError("%s: speech where nobody spoke: %r, %r, %r"
                                     % (name, events, take["speech"], autostop))
            return None
        clean = self.voices[heard]
        first, last = room_sounds.sound_bounds(clean)
        head = range(int(first * RATE), int(first * RATE) + RATE)
        tail = range(int(last * RATE) - RATE, int(last * RATE))
        first += voice_offset(samples, clean, head) / RATE
        last += voice_offset(samples, clean, tail) / RATE
        if not events or take["speech"] is None:
            raise AssertionError("%s: no speech found in %r" % (name, lines))
        figures = {
            "start": events[0]["start"] - first,
            "end": events[-1]["end"] - last,
            "take start": take["speech"][0] - first,
            "take end": take["speech"][1] - last,
            "autostop": len(samples) / RATE - last,
        }
        wrong = []
        for what in ("start", "take start"):
            if not -0.15 <= figures[what] <= 0.25:
                wrong.append(what)
        for what in ("end", "take end"):
            if not -0.2 <= figures[what] <= 0.6:
                wrong.append(what)
        if autostop != [b'AUTOSTOP {"reason": "silence"}']:
            wrong.append("AUTOSTOP %r" % autostop)
        elif not SILENCE_LIMIT <= figures["autostop"] <= SILENCE_LIMIT + 0.8:
            wrong.append("autostop")
        if wrong:
            raise AssertionError("%s: %s wrong: %s (voice at %.3f-%.3f s, events %r)"
                                 % (name, ", ".join(wrong), figures, first, last, events))
        return figures

    def test_the_table_of_rooms(self):
        with concurrent.futures.ThreadPoolExecutor(SINKS) as pool:
            futures = [(row, pool.submit(self.run_row, row)) for row in ROWS]
            results = [(row, future.exception(), None if future.exception() else future.result())
                       for row, future in futures]
        print("\n%-44s %7s %7s %7s" % ("room", "start", "end", "stop-S"), file=sys.stderr)
        for row, error, figures in results:
            if figures:
                print("%-44s %+7.3f %+7.3f %+7.3f" % (row[0], figures["start"], figures["end"],
                                                      figures["autostop"] - SILENCE_LIMIT),
                      file=sys.stderr)
            else:
                print("%-44s %s" % (row[0], "no speech, no autostop" if not error else "FAILED"),
                      file=sys.stderr)
        for row, error, _ in results:
            with self.subTest(row[0]):
                if error:
                    raise error


if __name__ == "__main__":
    unittest.main()
