#!/usr/bin/env python3
"""Records one passage with the Orlenda recorder through its Python package, the way a
dictation app drives it.

    python3 dictate.py [--recorder PATH] [--seconds N] [--device ID] [--max-seconds N]
                       [--stop-after-silence S] OUTPUT.wav
    python3 dictate.py [--recorder PATH] --list-devices
    python3 dictate.py [--recorder PATH] --session [--device ID] [...] OUTPUT.wav

Shows the microphone and the level, stops on Enter, after N seconds, or on the overlay's
confirm button (its cancel button cancels), and says how it ended. With --session, Enter
starts a take into OUTPUT-1.wav (then OUTPUT-2.wav, ...), Enter again stops it, and q then
Enter (or the end of input) ends the session. Exits with 0 once the file is saved (or
cancelled), with the recorder's exit code when it failed, and with 1 otherwise.

In an app: pip install the orlenda_recorder wheel, then import orlenda_recorder.
"""

import argparse
import os
import sys
import threading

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


def watch(take):
    """Shows a take's events as they come, on a thread of its own; the overlay's buttons get
    the command they name."""
    def show():
        bar = False
        for kind, value in take.events():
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
    try:
        take = orlenda_recorder.record(args.output, executable=args.recorder, **options)
        reader = watch(take)
        take.wait_ready()
    except RecorderError as error:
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
        return failed(error)
    finally:
        timer.cancel()
    reader.join(1)
    say("cancelled: the recording was deleted" if result is None else "saved %s" % result.path)
    return 0


def many(args, options):
    base, extension = os.path.splitext(args.output)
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
                take = session.start("%s-%d%s" % (base, number, extension or ".wav"))
                reader = watch(take)
                try:
                    take.wait_ready()
                except RecorderError as error:
                    say("take %d did not start: %s" % (number, error))
                    continue
                say("recording take %d into %s: press Enter to stop" % (number, take.path))
                line = sys.stdin.readline()
                if line.strip() == "q" or not line:
                    session.close()  # a take in progress is kept
                quietly(take.stop)
                try:
                    result = take.wait()
                    reader.join(1)
                    say("cancelled: take %d was deleted" % number if result is None else "saved %s" % result.path)
                except RecorderError as error:
                    say("take %d failed: %s" % (number, error))
                if line.strip() == "q" or not line:
                    break
    except RecorderError as error:
        return failed(error)
    say("session ended")
    return 0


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
    options = {"device": args.device, "max_seconds": args.max_seconds, "stop_after_silence": args.stop_after_silence}
    return many(args, options) if args.session else single(args, options)


if __name__ == "__main__":
    sys.exit(main())
