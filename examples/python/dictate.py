#!/usr/bin/env python3
"""Records one passage with the Orlenda recorder, the way a dictation app drives it.

    python3 dictate.py [--recorder PATH] [--seconds N] [--device ID] [--max-seconds N]
                       [--stop-after-silence S] [--stream OUT.raw] OUTPUT.wav
    python3 dictate.py [--recorder PATH] --list-devices
    python3 dictate.py [--recorder PATH] --session [--device ID] [...] OUTPUT.wav

Starts the recorder on OUTPUT.wav (from the microphone ID, an id or a name that
--list-devices shows, else the default one), says which microphone records, shows the
input level as a bar, and stops the recording when you press Enter, after N seconds, or
when the overlay's confirm button is clicked (its cancel button cancels). --max-seconds and
--stop-after-silence go to the recorder, which then ends the take by itself; the account of
the take is printed in words. Exits with 0 once the file is saved (or cancelled), with the
recorder's exit code when it failed, and with 1 when it had to be killed.

With --stream OUT.raw, the recorder also hands over the take's audio as it is recorded
(AUDIO lines), as an app would forward it to a streaming speech-to-text service; here the
decoded audio goes into OUT.raw (16-bit little-endian mono PCM at 16 kHz), and once the take
is saved it is compared with the WAV file's samples.

With --session, one recorder is kept for many takes, as an app keeps one for its lifetime:
it holds the microphone open between takes, so each take starts at once and begins with the
half second before the key press. Enter starts a take into OUTPUT-1.wav (then OUTPUT-2.wav,
...), Enter again stops it, and q then Enter (or the end of input) ends the session.

Standard library only, Python 3.8 or later; copy it into your app and adapt `ACTIONS` and
what happens with the finished file.
"""

import argparse
import asyncio
import base64
import json
import os
import shutil
import subprocess
import sys
import threading
import wave

# How long the recorder may take to answer. A start is slower while the system's audio
# service wakes up; a stop takes well under a second.
READY_TIMEOUT = 10.0
FINISH_TIMEOUT = 5.0

# What the app answers when the user clicks one of the overlay's buttons. The recorder only
# reports the click and goes on recording until the app sends a command, so the app could
# also ignore a click, or ask the user first.
ACTIONS = {"STOP": "STOP", "CANCEL": "CANCEL"}

EXIT_CODES = {
    0: "the recording finished normally",
    2: "the recorder was not given an output path",
    3: "the output file could not be created",
    4: "no capture device could be opened (is a microphone connected and allowed?)",
    5: "the capture device could not be started",
    6: "the recorder could not read its commands",
    7: "the microphone delivered no audio (is it switched on, or taken by another program?)",
}

# The codes in "ERROR encoder init failed: N", the only failure a user can fix by choosing
# another file.
ENCODER_ERRORS = {
    -7: "the folder does not exist",
    -6: "access denied, or on Windows a folder",
    -15: "the path is a folder",
    -1: "the file is in use by another program",
}

BAR_WIDTH = 40


def default_recorder():
    """The executable that the project's own build makes, else one on the PATH (the Debian
    package installs /usr/bin/orlenda-recorder)."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
    if sys.platform == "win32":
        built = os.path.join(root, "build", "windows", "orlenda-recorder.exe")
    else:
        built = os.path.join(root, "build", "linux", "orlenda-recorder")
    if os.path.exists(built):
        return os.path.normpath(built)
    return shutil.which("orlenda-recorder") or built


def explain_error(line):
    """An ERROR line from the recorder's standard error, with its meaning in words."""
    prefix = "ERROR encoder init failed: "
    if line.startswith(prefix):
        try:
            reason = ENCODER_ERRORS.get(int(line[len(prefix):]))
        except ValueError:
            reason = None
        if reason:
            return "%s (%s)" % (line, reason)
    return line


def stopped_path(raw, given):
    """The path that a STOPPED line carries, as text. On Windows the recorder writes it in
    the ANSI code page when that code page holds the path unchanged, in UTF-8 otherwise;
    elsewhere it is the bytes of the command line."""
    if sys.platform != "win32":
        return os.fsdecode(raw)
    try:
        if given.encode("mbcs").decode("mbcs") == given:
            return raw.decode("mbcs")
    except UnicodeError:
        pass  # a character that the ANSI code page lacks
    return raw.decode("utf-8", "replace")


_bar = {"shown": False}  # whether the level bar holds the current terminal line


def describe_device(payload):
    """The JSON object of a DEVICE line or of a --list-devices line, in words."""
    try:
        device = json.loads(payload.decode("utf-8"))
        return "%s (id %s)" % (device["name"], device["id"])
    except (ValueError, KeyError, TypeError, UnicodeDecodeError):
        return "a device the recorder could not describe"


def show_level(level):
    _bar["shown"] = True
    filled = int(round(level * BAR_WIDTH))
    sys.stdout.write("\rlevel %.3f [%s%s]" % (level, "#" * filled, " " * (BAR_WIDTH - filled)))
    sys.stdout.flush()


def describe_autostop(payload):
    reason = json.loads(payload).get("reason")
    return {"max-seconds": "the take reached its time limit",
            "silence": "the take ended after the speaker fell silent"}.get(
                reason, "the take ended by itself (%s)" % reason)


def describe_take(payload):
    """The TAKE line's account in words."""
    take = json.loads(payload)
    words = ["%.1f s recorded" % take["seconds"]]
    if take.get("paused"):
        words.append("%.1f s paused" % take["paused"])
    if take.get("silent"):
        words.append("only silence: the microphone may be muted or the wrong one")
    else:
        words.append("peak level %.3f" % take["peak"])
        if take.get("clipped"):
            words.append("%d samples clipped: too loud" % take["clipped"])
    if take.get("gaps"):
        words.append("the microphone dropped out %d times" % take["gaps"])
    if take.get("speech"):
        words.append("speech from %.2f s to %.2f s" % tuple(take["speech"]))
    elif not take.get("silent"):
        words.append("no speech heard")
    return ", ".join(words)


class AudioSink:
    """--stream OUT.raw: the decoded data of a take's AUDIO lines, written as they come. An
    app would send each line on instead: its "data" as it stands inside a JSON event, or
    base64.b64decode(data) as one binary WebSocket frame."""

    def __init__(self, path):
        self.path = path
        self.file = open(path, "wb")
        self.next_frame = 0
        self.missed = 0  # frames of lines that the recorder dropped: we did not keep up

    def add(self, payload):
        audio = json.loads(payload)
        if audio["frame"] > self.next_frame:
            self.missed += audio["frame"] - self.next_frame
        self.file.write(base64.b64decode(audio["data"]))
        self.next_frame = audio["frame"] + audio["frames"]

    def compare(self, wav_path):
        """Says whether the stream held the file's samples; True when it did."""
        self.file.close()
        with wave.open(wav_path, "rb") as w:
            samples = w.readframes(w.getnframes())
        with open(self.path, "rb") as f:
            streamed = f.read()
        if streamed == samples:
            print("stream: %s holds the file's %d samples" % (self.path, len(samples) // 2))
            return True
        print("stream: %s holds %d samples, the file %d (%d dropped)" % (
            self.path, len(streamed) // 2, len(samples) // 2, self.missed), file=sys.stderr)
        return False

    def discard(self):
        self.file.close()
        os.remove(self.path)


def end_level_bar():
    if not _bar["shown"]:
        return
    _bar["shown"] = False
    sys.stdout.write("\n")
    sys.stdout.flush()


def watch_enter(loop, pressed):
    """Sets the event when a line (Enter) arrives on our own standard input. Runs on a
    thread of its own: a console cannot be waited on by the event loop on every system. At
    the end of our input no Enter can come; the recording then ends by the other means."""
    while True:
        try:
            chunk = os.read(sys.stdin.fileno(), 1024)
        except (OSError, ValueError, AttributeError):
            return
        if not chunk:
            return
        if b"\n" in chunk:
            loop.call_soon_threadsafe(pressed.set)
            return


async def collect_errors(stream, lines):
    """Keeps every line of the recorder's standard error. It must be read like standard
    output: a pipe that nobody empties can fill up."""
    while True:
        raw = await stream.readline()
        if not raw:
            return
        lines.append(raw.rstrip(b"\r\n").decode("utf-8", "replace"))


class Session:
    """One recorder process and the one command that the app may send it."""

    def __init__(self, proc, sink=None):
        self.proc = proc
        self.sent = None
        self.devices_shown = 0
        self.sink = sink

    async def send(self, command):
        """Sends STOP or CANCEL, once: the recorder acts on the first command and reads
        nothing after it, so standard input is closed with it."""
        if self.sent:
            return
        self.sent = command
        try:
            self.proc.stdin.write(command.encode("ascii") + b"\n")
            await self.proc.stdin.drain()
            self.proc.stdin.close()
        except (BrokenPipeError, ConnectionResetError):
            pass  # it has ended already; its exit code tells why

    async def read_messages(self):
        """Handles standard output line by line as it arrives, up to the final line; returns
        that line (STOPPED or CANCELLED) as bytes, or None when the output ended without it."""
        while True:
            raw = await self.proc.stdout.readline()
            if not raw:
                return None
            line = raw.rstrip(b"\r\n")  # Windows ends each line with CR LF
            if line.startswith(b"LEVEL "):
                show_level(float(line[len(b"LEVEL "):]))
            elif line.startswith(b"AUDIO ") and self.sink:
                self.sink.add(line[len(b"AUDIO "):])
            elif line.startswith(b"ACTION "):
                command = ACTIONS.get(line[len(b"ACTION "):].decode("ascii", "replace"))
                if command:
                    await self.send(command)
            elif line.startswith(b"DEVICE "):
                # Right after READY, and again when the recording moves to another device
                # (a new system default, or a microphone that came back after a loss).
                if self.devices_shown:
                    end_level_bar()  # the first comes before any level
                verb = "recording from" if self.devices_shown == 0 else "now recording from"
                print("%s %s" % (verb, describe_device(line[len(b"DEVICE "):])))
                self.devices_shown += 1
            elif line.startswith(b"AUTOSTOP "):
                end_level_bar()
                print(describe_autostop(line[len(b"AUTOSTOP "):]))
            elif line.startswith(b"TAKE "):
                end_level_bar()
                print(describe_take(line[len(b"TAKE "):]))
            elif line.startswith(b"STOPPED ") or line == b"CANCELLED":
                return line
            # A line whose first word we do not know is passed over: newer recorders may
            # say more than this parent knows.


async def start_recorder(recorder, args):
    """Starts the recorder with pipes on its three streams; None when it cannot be started."""
    try:
        return await asyncio.create_subprocess_exec(
            recorder, *args,
            stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE,
            stderr=asyncio.subprocess.PIPE,
            # No console window: one that flashes up takes the keyboard focus away from the
            # app that the user is dictating into.
            creationflags=subprocess.CREATE_NO_WINDOW if sys.platform == "win32" else 0)
    except OSError as error:
        print("could not start the recorder %s: %s" % (recorder, error), file=sys.stderr)
        return None


async def record(recorder, output, seconds, options=(), stream=None):
    """Runs one recording; returns our exit code."""
    # We read the lines of protocol 2; a recorder of protocol 1 ignores the option.
    if stream:
        options = list(options) + ["--stream"]
    proc = await start_recorder(recorder, ["--protocol", "2", "--output", output] + list(options))
    if proc is None:
        return 1

    session = Session(proc, AudioSink(stream) if stream else None)
    errors = []
    error_reader = asyncio.ensure_future(collect_errors(proc.stderr, errors))
    killed = False
    final = None

    try:
        ready = await asyncio.wait_for(proc.stdout.readline(), READY_TIMEOUT)
    except asyncio.TimeoutError:
        print("the recorder did not get ready within %g s" % READY_TIMEOUT, file=sys.stderr)
        ready = None
        proc.kill()
        killed = True

    if ready and ready.rstrip(b"\r\n") != b"READY":
        print("the recorder answered %r instead of READY" % ready, file=sys.stderr)
        proc.kill()
        killed = True
    elif ready:
        how = "press Enter to stop" if seconds is None else "stopping after %g s, or press Enter" % seconds
        print("recording into %s: %s" % (output, how))
        loop = asyncio.get_running_loop()
        stop_asked = asyncio.Event()
        threading.Thread(target=watch_enter, args=(loop, stop_asked), daemon=True).start()
        if seconds is not None:
            loop.call_later(seconds, stop_asked.set)

        messages = asyncio.ensure_future(session.read_messages())
        asked = asyncio.ensure_future(stop_asked.wait())
        await asyncio.wait({messages, asked}, return_when=asyncio.FIRST_COMPLETED)
        asked.cancel()
        if not messages.done():
            await session.send("STOP")
        try:
            # A finished recorder answers within a tick or two; one that does not is killed.
            # Its file stays a valid WAV: the recorder keeps the header current as it goes.
            final = await asyncio.wait_for(messages, FINISH_TIMEOUT)
        except asyncio.TimeoutError:
            proc.kill()
            killed = True
        end_level_bar()

    code = await proc.wait()
    await error_reader
    result = report(output, code, final, errors, killed)
    if session.sink:
        if result == 0 and final and final.startswith(b"STOPPED "):
            result = 0 if session.sink.compare(output) else 1
        else:
            session.sink.discard()  # nothing kept to compare with
    return result


def numbered(output, number):
    """OUTPUT.wav -> OUTPUT-N.wav: the file of the session's Nth take."""
    stem, extension = os.path.splitext(output)
    return "%s-%d%s" % (stem, number, extension or ".wav")


def watch_keys(loop, events):
    """Puts each line typed on our standard input into the events, and None at its end."""
    while True:
        try:
            line = sys.stdin.readline()
        except (OSError, ValueError, AttributeError):
            line = ""
        loop.call_soon_threadsafe(events.put_nowait, ("key", line.strip() if line else None))
        if not line:
            return


async def forward_output(stream, events):
    while True:
        raw = await stream.readline()
        await events.put(("out", raw.rstrip(b"\r\n") if raw else None))
        if not raw:
            return


async def show_warnings(stream, errors):
    """A session goes on after a take that could not start: its WARNING is shown as it
    comes, not only at the end."""
    while True:
        raw = await stream.readline()
        if not raw:
            return
        line = raw.rstrip(b"\r\n").decode("utf-8", "replace")
        errors.append(line)
        if line.startswith("WARNING "):
            end_level_bar()
            print("recorder warning: %s" % line[len("WARNING "):], file=sys.stderr)


async def run_session(recorder, output, options=(), stream=None):
    """Keeps one session: Enter starts and stops takes, q or the end of input ends it; with
    stream, each take's audio goes into its own numbered raw file. Returns our exit code."""
    if stream:
        options = list(options) + ["--stream"]
    proc = await start_recorder(recorder, ["--protocol", "2", "--session"] + list(options))
    if proc is None:
        return 1
    events = asyncio.Queue()
    errors = []
    readers = [asyncio.ensure_future(forward_output(proc.stdout, events)),
               asyncio.ensure_future(show_warnings(proc.stderr, errors))]
    threading.Thread(target=watch_keys, args=(asyncio.get_running_loop(), events),
                     daemon=True).start()

    async def send(command):
        try:
            proc.stdin.write(command + b"\n")
            await proc.stdin.drain()
        except (BrokenPipeError, ConnectionResetError):
            pass  # it has ended already; its exit code tells why

    number = 0
    path = None  # the take asked for, from its START to its final line
    recording = False
    quitting = False
    sink = None
    streams_differ = False
    while True:
        kind, data = await events.get()
        if kind == "key":
            if quitting:
                continue
            if data is None or data == "q":
                quitting = True
                await send(b"QUIT")  # a take in progress is kept, as on STOP
                proc.stdin.close()
            elif recording:
                await send(b"STOP")
            elif path is None:
                number += 1
                path = numbered(output, number)
                await send(b"START " + os.fsencode(path))
            continue
        if data is None:
            break
        if data == b"READY":
            recording = True
            sink = AudioSink(numbered(stream, number)) if stream else None
            print("recording take %d into %s: press Enter to stop" % (number, path))
        elif data.startswith(b"AUDIO ") and sink:
            sink.add(data[len(b"AUDIO "):])
        elif data.startswith(b"LEVEL "):
            show_level(float(data[len(b"LEVEL "):]))
        elif data.startswith(b"ACTION "):
            command = ACTIONS.get(data[len(b"ACTION "):].decode("ascii", "replace"))
            if command and recording:
                await send(command.encode("ascii"))
        elif data.startswith(b"DEVICE "):
            end_level_bar()
            print("recording from %s" % describe_device(data[len(b"DEVICE "):]))
        elif data.startswith(b"AUTOSTOP "):
            end_level_bar()
            print(describe_autostop(data[len(b"AUTOSTOP "):]))
        elif data.startswith(b"TAKE "):
            end_level_bar()
            print(describe_take(data[len(b"TAKE "):]))
        elif data.startswith(b"STOPPED "):
            print("saved %s" % stopped_path(data[len(b"STOPPED "):], path))
            if sink:
                streams_differ = not sink.compare(numbered(output, number)) or streams_differ
            path, recording, sink = None, False, None
        elif data == b"CANCELLED":
            end_level_bar()
            print("cancelled: take %d was deleted" % number)
            if sink:
                sink.discard()
            path, recording, sink = None, False, None
        elif data in (b"ARMED", b"RELEASED"):
            if path is not None:
                print("take %d did not start" % number)  # no READY: its WARNING says why
            path = None
            recording = False
            if not quitting:
                state = "ready" if data == b"ARMED" else "microphone released"
                print("%s: press Enter to start take %d, q and Enter to quit" %
                      (state, number + 1))
        # Other lines are passed over, as in a single take.
    end_level_bar()
    code = await proc.wait()
    for reader in readers:
        await reader
    for line in errors:
        if line.startswith("ERROR "):
            print("recorder error: %s" % explain_error(line), file=sys.stderr)
    if code != 0:
        print("recorder exit code %s: %s" % (code, EXIT_CODES.get(
            code, "an unexpected end (a crash or a signal)")), file=sys.stderr)
        return code if code > 0 else 1
    print("session ended")
    return 1 if streams_differ else 0


def report(output, code, final, errors, killed):
    """Says in words how the run ended; returns our exit code."""
    for line in errors:
        if line.startswith("ERROR "):
            print("recorder error: %s" % explain_error(line), file=sys.stderr)
        elif line.startswith("WARNING "):
            print("recorder warning: %s" % line[len("WARNING "):], file=sys.stderr)
    if killed:
        print("the recorder did not finish within %g s and was killed; %s is still a valid "
              "WAV of what it recorded" % (FINISH_TIMEOUT, output), file=sys.stderr)
        return 1
    if code != 0 or final is None:
        meaning = EXIT_CODES.get(code, "an unexpected end (a crash or a signal)")
        print("recorder exit code %s: %s" % (code, meaning), file=sys.stderr)
        return code if code and code > 0 else 1
    if final == b"CANCELLED":
        print("cancelled: the recording was deleted")
    else:
        print("saved %s" % stopped_path(final[len(b"STOPPED "):], output))
    return 0


def recorder_protocol(recorder):
    """Asks the recorder which one it is, prints it, and returns its protocol version: one that
    does not know --version is protocol 1, which has none of the options beyond --output."""
    try:
        done = subprocess.run([recorder, "--version"], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=READY_TIMEOUT,
                              creationflags=subprocess.CREATE_NO_WINDOW
                              if sys.platform == "win32" else 0)
    except (OSError, subprocess.TimeoutExpired):
        return 0  # the start itself will say what is wrong
    words = done.stdout.decode("utf-8", "replace").split()
    if done.returncode == 0 and len(words) == 4 and words[2] == "protocol" and words[3].isdigit():
        print("using %s %s (protocol %s)" % (words[0], words[1], words[3]))
        return int(words[3])
    print("using a recorder of protocol 1")
    return 1


def list_devices(recorder):
    """Prints the recorder's capture devices in words; returns our exit code."""
    try:
        done = subprocess.run([recorder, "--list-devices"], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=READY_TIMEOUT,
                              creationflags=subprocess.CREATE_NO_WINDOW
                              if sys.platform == "win32" else 0)
    except (OSError, subprocess.TimeoutExpired) as error:
        print("could not run the recorder %s: %s" % (recorder, error), file=sys.stderr)
        return 1
    for raw in done.stderr.splitlines():
        print("recorder: %s" % raw.rstrip(b"\r").decode("utf-8", "replace"), file=sys.stderr)
    if done.returncode != 0:
        return done.returncode
    for raw in done.stdout.splitlines():
        line = raw.rstrip(b"\r")
        try:
            is_default = json.loads(line.decode("utf-8")).get("default") is True
        except (ValueError, UnicodeDecodeError, AttributeError):
            continue
        print("%s %s" % ("*" if is_default else " ", describe_device(line)))
    print("(* the default microphone; pass an id or a name to --device)")
    return 0


def main():
    # Each line as it is printed, also to a pipe: an app that runs this parent reads them
    # as they come (a take's prompt, the device) rather than at the exit.
    sys.stdout.reconfigure(line_buffering=True)
    parser = argparse.ArgumentParser(description="Record one passage with the Orlenda recorder.")
    parser.add_argument("--recorder", default=default_recorder(),
                        help="the recorder executable (default: the project's own build)")
    parser.add_argument("--seconds", type=float, default=None,
                        help="stop after this many seconds (default: on Enter only)")
    parser.add_argument("--device", default=None, metavar="ID",
                        help="record from this microphone: an id or a name from --list-devices")
    parser.add_argument("--list-devices", action="store_true",
                        help="list the microphones and exit")
    parser.add_argument("--max-seconds", default=None,
                        help="the recorder ends the take after this many seconds of audio")
    parser.add_argument("--stop-after-silence", default=None,
                        help="the recorder ends the take once this many seconds pass without "
                             "speech, after speech")
    parser.add_argument("--session", action="store_true",
                        help="keep one recorder for many takes: Enter starts and stops a take "
                             "into OUTPUT-N.wav, q ends")
    parser.add_argument("--stream", default=None, metavar="OUT.raw",
                        help="also take the audio as it is recorded into OUT.raw (a session: "
                             "OUT-N.raw), then compare it with the file")
    parser.add_argument("output", metavar="OUTPUT.wav", nargs="?",
                        help="the file to record into; its folder must exist")
    args = parser.parse_args()
    if args.output is None and not args.list_devices:
        parser.error("the output file is required")
    protocol = recorder_protocol(args.recorder)
    if protocol == 1 and (args.list_devices or args.device or args.max_seconds is not None
                          or args.stop_after_silence is not None or args.session
                          or args.stream):
        print("this recorder is too old for --device, --list-devices, --max-seconds, "
              "--stop-after-silence, --session and --stream: it needs protocol 2", file=sys.stderr)
        sys.exit(2)
    if args.list_devices:
        sys.exit(list_devices(args.recorder))
    # The recorder takes the path as given and names it back; a full path keeps the file
    # where we mean it whatever the recorder's working folder.
    options = []
    if args.device:
        options += ["--device", args.device]
    if args.max_seconds is not None:
        options += ["--max-seconds", args.max_seconds]
    if args.stop_after_silence is not None:
        options += ["--stop-after-silence", args.stop_after_silence]
    stream = os.path.abspath(args.stream) if args.stream else None
    if args.session:
        sys.exit(asyncio.run(run_session(args.recorder, os.path.abspath(args.output), options,
                                         stream)))
    sys.exit(asyncio.run(record(args.recorder, os.path.abspath(args.output), args.seconds,
                                options, stream)))


if __name__ == "__main__":
    main()
