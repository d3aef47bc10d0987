#!/usr/bin/env python3
"""Records one passage with the Orlenda recorder through its Python package, the way a
dictation app drives it.

    python3 dictate.py [--recorder PATH] [--seconds N] [--device ID] [--max-seconds N]
                       [--stop-after-silence S] [--stream OUT.raw] OUTPUT.wav
    python3 dictate.py [--recorder PATH] --list-devices
    python3 dictate.py [--recorder PATH] --session [--device ID] [...] OUTPUT.wav

Shows the microphone and the level, stops on Enter, after N seconds, or on the overlay's
confirm button (its cancel button cancels), and says how it ended. With --session, Enter
starts a take into OUTPUT-1.wav (then OUTPUT-2.wav, ...), Enter again stops it, and q then
Enter (or the end of input) ends the session. Exits with 0 once the file is saved (or
cancelled), with the recorder's exit code when it failed, and with 1 otherwise.

With --stream OUT.raw, the recorder also hands over the take's audio as it is recorded, as an
app would forward it to a streaming speech-to-text service; here it goes into OUT.raw (16-bit
little-endian mono PCM at 16 kHz; a session's takes into OUT-1.raw, ...), and once the take is
saved it is compared with the WAV file's samples.

In an app: pip install the orlenda_recorder wheel, then import orlenda_recorder.
"""

import argparse
import os
import sys
import threading
import wave

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
sys.path.insert(0, os.path.join(ROOT, "packages", "python"))
import orlenda_recorder  # noqa: E402
from orlenda_recorder import RecorderError  # noqa: E402


def say(text, end="\n"):
    sys.stdout.write(text + end)
    sys.stdout.flush()


def describe_take(take):
    words = ["%.1f s recorded" % take["seconds"], "peak level %.3f" % take["peak"]]
    if take["silent"]:
        words.append("only silence: the microphone may be muted or the wrong one")
    if take["speech"]:
        words.append("speech from %.2f s to %.2f s" % tuple(take["speech"]))
    return ", ".join(words)


def numbered(path, number):
    """OUTPUT.wav -> OUTPUT-N.wav: the file of a session's Nth take."""
    base, extension = os.path.splitext(path)
    return "%s-%d%s" % (base, number, extension or ".wav")


class AudioSink:
    """--stream OUT.raw: a take's audio written into a file as it comes (an app would send
    each block on), then compared with the saved WAV file."""

    def __init__(self, path):
        self.path = path
        self.file = open(path, "wb")
        self.next_frame = 0
        self.missed = 0  # frames of lines that the recorder dropped: we did not keep up

    def add(self, audio):
        if audio.frame > self.next_frame:
            self.missed += audio.frame - self.next_frame
        self.file.write(audio.data)
        self.next_frame = audio.frame + len(audio.data) // 2

    def compare(self, wav_path):
        """Says whether the stream held the file's samples."""
        self.file.close()
        with wave.open(wav_path, "rb") as w:
            samples = w.readframes(w.getnframes())
        with open(self.path, "rb") as f:
            streamed = f.read()
        if streamed == samples:
            say("stream: %s holds the file's %d samples" % (self.path, len(samples) // 2))
            return True
        print("stream: %s holds %d samples, the file %d (%d dropped)" % (
            self.path, len(streamed) // 2, len(samples) // 2, self.missed), file=sys.stderr, flush=True)
        return False

    def discard(self):
        self.file.close()
        os.remove(self.path)


def watch(take, sink=None):
    """Shows a take's events as they come, on a thread of its own; the overlay's buttons get
    the command they name."""
    def show():
        bar = False
        for kind, value in take.events():
            if kind == "audio":
                if sink:
                    sink.add(value)
                continue
            if kind == "level":
                bar = True
                say("\rlevel %.3f [%-40s]" % (value, "#" * round(value * 40)), end="")
                continue
            if bar:
                say("")
            bar = False
            if kind == "device":
                say("recording from %s (id %s)" % (value["name"], value["id"]))
            elif kind == "action":
                action = take.stop if value == "STOP" else take.cancel
                threading.Thread(target=quietly, args=(action,), daemon=True).start()
            elif kind == "autostop":
                say("the take ended by itself (%s)" % value)
            elif kind == "take":
                say(describe_take(value))
            elif kind == "warning":
                say("recorder warning: %s" % value)
    reader = threading.Thread(target=show, daemon=True)
    reader.start()
    return reader


def failed(error):
    """How a failed take ended, in words; returns our exit code."""
    if error.line:
        print("recorder error: %s%s" % (error.line, " (%s)" % error.detail if error.detail else ""),
              file=sys.stderr, flush=True)
    if error.exit_code:
        print("recorder exit code %d: %s" % (error.exit_code, error.meaning), file=sys.stderr, flush=True)
    else:
        print(error, file=sys.stderr, flush=True)
    return error.exit_code if error.exit_code and error.exit_code > 0 else 1


def quietly(action):
    """Runs a take's stop() or cancel() where its answer is not wanted: the take's own wait
    reports how it ended."""
    try:
        action()
    except RecorderError:
        pass


def single(args, options):
    sink = None
    try:
        take = orlenda_recorder.record(args.output, executable=args.recorder, **options)
        sink = AudioSink(args.stream) if args.stream else None
        reader = watch(take, sink)
        take.wait_ready()
    except RecorderError as error:
        if sink:
            sink.discard()  # nothing kept to compare with
        return failed(error)
    how = "press Enter to stop" if args.seconds is None else "stopping after %g s, or press Enter" % args.seconds
    say("recording into %s: %s" % (args.output, how))
    # At the end of our input no Enter can come; the take then ends by the other means.
    threading.Thread(target=lambda: sys.stdin.readline() and quietly(take.stop), daemon=True).start()
    timer = threading.Timer(args.seconds or 0, quietly, [take.stop])
    timer.daemon = True
    if args.seconds is not None:
        timer.start()
    try:
        result = take.wait()
    except RecorderError as error:
        if sink:
            sink.discard()
        return failed(error)
    finally:
        timer.cancel()
    reader.join(5)  # every event is shown (and every block of audio written) by now
    say("cancelled: the recording was deleted" if result is None else "saved %s" % result.path)
    if sink and result is None:
        sink.discard()
    return 1 if sink and result is not None and not sink.compare(args.output) else 0


def many(args, options):
    streams_differ = False
    try:
        with orlenda_recorder.session(executable=args.recorder, **options) as session:
            session.wait_ready()
            number = 0
            while True:
                say("ready: press Enter to start take %d, q and Enter to quit" % (number + 1))
                line = sys.stdin.readline()
                if not line or line.strip() == "q":
                    break
                number += 1
                take = session.start(numbered(args.output, number))
                sink = AudioSink(numbered(args.stream, number)) if args.stream else None
                reader = watch(take, sink)
                try:
                    take.wait_ready()
                except RecorderError as error:
                    if sink:
                        sink.discard()
                    say("take %d did not start: %s" % (number, error))
                    continue
                say("recording take %d into %s: press Enter to stop" % (number, take.path))
                line = sys.stdin.readline()
                if line.strip() == "q" or not line:
                    session.close()  # a take in progress is kept
                quietly(take.stop)
                try:
                    result = take.wait()
                    reader.join(5)
                    say("cancelled: take %d was deleted" % number if result is None
                        else "saved %s" % result.path)
                except RecorderError as error:
                    result = None
                    say("take %d failed: %s" % (number, error))
                if sink and result is not None:
                    streams_differ = not sink.compare(result.path) or streams_differ
                elif sink:
                    sink.discard()
                if line.strip() == "q" or not line:
                    break
    except RecorderError as error:
        return failed(error)
    say("session ended")
    return 1 if streams_differ else 0


def main():
    built = os.path.normpath(os.path.join(ROOT, "build", "linux", "orlenda-recorder"))
    parser = argparse.ArgumentParser(description="Records one passage with the Orlenda recorder.")
    parser.add_argument("--recorder", default=built if os.path.exists(built) else "orlenda-recorder")
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--device")
    parser.add_argument("--max-seconds")
    parser.add_argument("--stop-after-silence")
    parser.add_argument("--list-devices", action="store_true")
    parser.add_argument("--session", action="store_true")
    parser.add_argument("--stream", metavar="OUT.raw")
    parser.add_argument("output", nargs="?")
    args = parser.parse_args()
    if args.output is None and not args.list_devices:
        parser.error("an OUTPUT.wav is needed")
    try:
        version, protocol = orlenda_recorder.recorder_version(executable=args.recorder)
    except RecorderError as error:
        return failed(error)  # a recorder too old for this package, or none at all
    say("using orlenda-recorder %s (protocol %d)" % (version, protocol))
    if args.list_devices:
        for device in orlenda_recorder.list_devices(executable=args.recorder):
            say("%s %s (id %s)" % ("*" if device["default"] else " ", device["name"], device["id"]))
        say("(* the default microphone; pass an id or a name to --device)")
        return 0
    args.output = os.path.abspath(args.output)
    args.stream = args.stream and os.path.abspath(args.stream)
    options = {"device": args.device, "max_seconds": args.max_seconds,
               "stop_after_silence": args.stop_after_silence, "stream": bool(args.stream)}
    return many(args, options) if args.session else single(args, options)


if __name__ == "__main__":
    sys.exit(main())
