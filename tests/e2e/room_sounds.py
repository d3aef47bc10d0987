"""The sounds of the speech detector's rooms, made with sox: a recorded voice, room noises at a
level against it, typing and knocks; and where a voice's sound begins and ends.

The recorded voice is the one that Debian's alsa-utils ships for its speaker test (a woman
saying "front left", "front right", "rear center"), cut to its words and joined with pauses
of 0.5 and 0.9 s: six words, with pauses of 0.3 to 0.9 s. Standard library only.
"""

import array
import math
import os
import random
import subprocess
import wave

RATE = 16000
ALSA_SOUNDS = "/usr/share/sounds/alsa"
VOICE_PARTS = ("Front_Left", "Front_Right", "Rear_Center")
VOICE_PAUSES = (0.5, 0.9)  # between the parts; each part holds two words
# A 10 ms frame of the clean voice is part of its sound when it is within this many dB of
# the voice's loudest frame: the breath and the room before and after are not.
SOUND_WITHIN_DB = 45.0
FRAME = 160

# The room noises: what sox makes for each, before its level is set.
NOISES = {
    "rumble": ["brownnoise"],
    "fan": ["pinknoise", "synth", "{seconds}", "sine", "amod", "0.25", "54"],  # +-30 %
    "hiss": ["whitenoise"],
    "traffic": ["brownnoise", "synth", "{seconds}", "sine", "amod", "0.1", "30", "lowpass",
                "400"],
}
HUM_HARMONICS = ((50, 1.0), (100, 0.5), (150, 0.7), (200, 0.25), (250, 0.4), (350, 0.2),
                 (450, 0.1), (550, 0.05))


def read_wav(path):
    with wave.open(path, "rb") as w:
        if (w.getframerate(), w.getnchannels(), w.getsampwidth()) != (RATE, 1, 2):
            raise AssertionError("%s is not 16 kHz mono 16-bit" % path)
        return array.array("h", w.readframes(w.getnframes()))


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(array.array("h", samples).tobytes())
    return path


def sox(*args):
    subprocess.run(["sox"] + [str(a) for a in args], check=True, stdout=subprocess.DEVNULL)


def clamp(value):
    return max(-32768, min(32767, int(round(value))))


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / max(1, len(samples)))


def scaled(samples, gain):
    return array.array("h", (clamp(s * gain) for s in samples))


def recorded_voice(folder):
    """The recorded voice at 16 kHz, its lead-in and tail cut; raises when alsa-utils is
    missing."""
    parts = []
    for n, name in enumerate(VOICE_PARTS):
        source = os.path.join(ALSA_SOUNDS, name + ".wav")
        if not os.path.exists(source):
            raise AssertionError("%s is missing: the bootstrap installs alsa-utils" % source)
        part = os.path.join(folder, "voice%d.wav" % n)
        sox(source, "-r", RATE, "-c", 1, "-b", 16, part, "silence", 1, 0.005, "0.2%",
            "reverse", "silence", 1, 0.005, "0.2%", "reverse")
        parts.append(read_wav(part))
    voice = array.array("h", parts[0])
    for pause, part in zip(VOICE_PAUSES, parts[1:]):
        voice.extend([0] * int(pause * RATE))
        voice.extend(part)
    return voice


def synthetic_voice(folder):
    """espeak-ng saying two phrases with a 0.6 s pause between them."""
    phrases = ("Please take a note.", "The meeting moves to Thursday.")
    voice = array.array("h")
    for n, phrase in enumerate(phrases):
        raw = os.path.join(folder, "espeak%d.wav" % n)
        subprocess.run(["espeak-ng", "-v", "en", "-s", "160", "-w", raw, phrase], check=True)
        part = os.path.join(folder, "espeak%d-16k.wav" % n)
        sox(raw, "-r", RATE, "-c", 1, "-b", 16, part, "silence", 1, 0.01, "0.1%", "reverse",
            "silence", 1, 0.01, "0.1%", "reverse")
        if n:
            voice.extend([0] * int(0.6 * RATE))
        voice.extend(read_wav(part))
    return voice


def frame_db(samples):
    """Each 10 ms frame's energy in dB of full scale."""
    out = []
    for at in range(0, len(samples) - FRAME + 1, FRAME):
        power = sum(s * s for s in samples[at:at + FRAME]) / FRAME
        out.append(10.0 * math.log10(max(power, 1e-3) / (32768.0 * 32768.0)))
    return out


def sound_bounds(voice):
    """Seconds from the clean voice's start to its first and past its last frame of sound."""
    db = frame_db(voice)
    loudest = max(db)
    sounding = [i for i, d in enumerate(db) if d >= loudest - SOUND_WITHIN_DB]
    return sounding[0] * FRAME / RATE, (sounding[-1] + 1) * FRAME / RATE


def voice_level(voice):
    """The RMS of the voice from its first to its last sound, pauses included."""
    start, end = sound_bounds(voice)
    return rms(voice[int(start * RATE):int(end * RATE)])


def noise(kind, seconds, level, folder):
    """seconds of the room noise `kind` at RMS `level` (in sample units)."""
    path = os.path.join(folder, "noise-%s.wav" % kind)
    if kind == "hum":
        samples = [0.0] * int(seconds * RATE)
        for hz, amplitude in HUM_HARMONICS:
            tone = os.path.join(folder, "hum%d.wav" % hz)
            sox("-n", "-r", RATE, "-c", 1, "-b", 16, tone, "synth", seconds, "sine", hz,
                "vol", 0.1)
            for i, s in enumerate(read_wav(tone)):
                samples[i] += s * amplitude
    else:
        effects = [e.replace("{seconds}", str(seconds)) for e in NOISES[kind]]
        sox("-R", "-n", "-r", RATE, "-c", 1, "-b", 16, path, "synth", seconds, *effects)
        samples = read_wav(path)
    gain = level / rms(samples)
    return scaled(samples, gain)


def typing(seconds, peak, seed=7):
    """Keys struck about eight times a second: clicks of a few milliseconds."""
    rng = random.Random(seed)
    out = [0.0] * int(seconds * RATE)
    at = 0.3
    while at < seconds - 0.1:
        start = int(at * RATE)
        for i in range(int(0.012 * RATE)):
            out[start + i] += rng.uniform(-1, 1) * peak * math.exp(-i / (0.002 * RATE))
        at += rng.uniform(0.08, 0.25)
    return array.array("h", (clamp(s) for s in out))


def knocks(seconds, peak, seed=11):
    """Knocks on a table or a door, in threes: a thump that dies away in about 40 ms."""
    rng = random.Random(seed)
    out = [0.0] * int(seconds * RATE)
    at = 0.4
    while at < seconds - 0.6:
        for k in range(3):
            start = int((at + k * 0.18) * RATE)
            hz = rng.uniform(140, 260)
            for i in range(int(0.15 * RATE)):
                decay = math.exp(-i / (0.012 * RATE))
                thump = math.sin(2 * math.pi * hz * i / RATE) + 0.3 * rng.uniform(-1, 1)
                out[start + i] += peak * decay * thump
        at += rng.uniform(1.2, 2.0)
    return array.array("h", (clamp(s) for s in out))


def mixed(*tracks):
    """Sample by sample sum of (offset in seconds, samples) tracks."""
    length = max(int(offset * RATE) + len(samples) for offset, samples in tracks)
    out = [0] * length
    for offset, samples in tracks:
        base = int(offset * RATE)
        for i, s in enumerate(samples):
            out[base + i] += s
    return array.array("h", (clamp(s) for s in out))
