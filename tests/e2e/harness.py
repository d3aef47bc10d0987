"""Drives the real recorder executables end to end: native, or the Windows build under Wine.

The build under test comes from the environment that ctest sets:
  ORLENDA_PLATFORM   "linux" or "windows"
  ORLENDA_EXE        the recorder executable
  ORLENDA_FAULT_EXE  the recorder with the device-failure seam
  ORLENDA_ARTEFACTS  a folder for files worth keeping (screenshots)
  ORLENDA_DPI        the display's DPI for the Windows build (default 96): other values run it
                     in a Wine prefix of its own at that scale
WINE, WINEPREFIX, DISPLAY and XDG_RUNTIME_DIR come from scripts/test-env.sh.
"""

import array
import functools
import json
import os
import queue
import re
import select
import struct
import subprocess
import tempfile
import threading
import time
import wave

PLATFORM = os.environ.get("ORLENDA_PLATFORM", "linux")
EXE = os.environ.get("ORLENDA_EXE", "")
FAULT_EXE = os.environ.get("ORLENDA_FAULT_EXE", "")
ARTEFACTS = os.environ.get("ORLENDA_ARTEFACTS", tempfile.gettempdir())
WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
ON_WINDOWS = PLATFORM == "windows"
EOL = b"\r\n" if ON_WINDOWS else b"\n"
DPI = int(os.environ.get("ORLENDA_DPI", "96"))
TEST_ENV = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                        "test-env.sh")

# The line right after READY: the device that records, as one JSON object.
DEVICE = re.compile(rb'DEVICE \{"id": "([^"\\]|\\.)*", "name": "([^"\\]|\\.)*"\}\Z')

WARNING = b"WARNING recording overlay could not be created; keyboard controls remain available"

# What a sanitizer build (the linux-sanitize and linux-tsan presets) prints on the
# recorder's standard error when it finds a fault.
SANITIZER_REPORTS = (b"WARNING: ThreadSanitizer", b"ERROR: AddressSanitizer",
                     b"ERROR: LeakSanitizer", b": runtime error: ")


def check_no_sanitizer_report(stream):
    """Raises when a sanitizer reported on the recorder's standard error: such a report fails
    the test even where the test expects a failure or does not look at standard error."""
    for marker in SANITIZER_REPORTS:
        at = stream.find(marker)
        if at >= 0:
            raise AssertionError("sanitizer report from the recorder:\n%s"
                                 % stream[at:].decode(errors="replace"))


SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                      "protocol.schema.json")
# The messages whose rest of the line is a JSON object, each described under its own name.
PAYLOAD_WORDS = (b"DEVICE", b"TAKE", b"AUTOSTOP", b"AUDIO", b"SPEECH")


@functools.lru_cache(maxsize=None)
def payload_validator(name):
    """A validator of the payload that the schema describes under name (a message's word, or
    deviceListEntry for a line of --list-devices)."""
    import jsonschema  # Debian's python3-jsonschema, which the bootstrap installs
    with open(SCHEMA) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    if name not in schema["$defs"]:
        raise AssertionError("the schema describes no payload %r" % name)
    return jsonschema.Draft202012Validator({"$ref": "#/$defs/" + name, "$defs": schema["$defs"]})


def check_payload(name, text):
    """Raises unless text is one JSON object that the schema allows for name."""
    try:
        value = json.loads(text.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        raise AssertionError("%s payload is no UTF-8 JSON (%s): %r" % (name, error, text))
    errors = sorted(payload_validator(name).iter_errors(value), key=str)
    if errors:
        raise AssertionError("%s payload %r breaks the schema: %s" % (name, text, errors[0].message))
    return value


def check_payloads(stdout):
    """Checks every JSON payload among the recorder's output lines against the schema: the
    object after DEVICE, TAKE, AUTOSTOP, AUDIO and SPEECH, and each line of --list-devices."""
    for line in stdout.split(b"\n")[:-1]:  # complete lines only: a killed run may end mid-line
        line = line.rstrip(b"\r")
        word, _, rest = line.partition(b" ")
        if word in PAYLOAD_WORDS:
            check_payload(word.decode(), rest)
        elif line.startswith(b"{"):
            check_payload("deviceListEntry", line)


def scaled(value):
    """A measure of the overlay at 96 DPI as it is at DPI: value x DPI / 96, halves rounded away
    from zero."""
    magnitude = (abs(value) * DPI + 48) // 96
    return magnitude if value >= 0 else -magnitude


def _use_wine_at_dpi(dpi):
    """Points this process's Wine programs at the prefix whose display runs at dpi (its registry's
    LogPixels), which scripts/test-env.sh makes on first use and starts like the usual one. The
    96-DPI prefix is left as it is."""
    env = dict(os.environ, ORLENDA_WINE_DPI=str(dpi))
    env.setdefault("ORLENDA_STATE", os.path.dirname(os.environ["WINEPREFIX"]))
    services = "wine"
    if os.environ.get("DISPLAY"):
        env["ORLENDA_DISPLAY"] = os.environ["DISPLAY"]
        services = "display wine"
    # Nothing on pipes: the Wine server that this starts outlives the script.
    subprocess.run(["bash", "-c", 'source "$0" ' + services, TEST_ENV], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=300)
    os.environ["WINEPREFIX"] = os.path.join(env["ORLENDA_STATE"], "wineprefix-dpi%d" % dpi)


if ON_WINDOWS and DPI != 96:
    _use_wine_at_dpi(DPI)


def program_path(linux_path):
    """The path as the recorder must be given it: Wine sees / as drive Z:."""
    if ON_WINDOWS and linux_path.startswith("/"):
        return "Z:" + linux_path.replace("/", "\\")
    return linux_path


def command(args, exe=None, protocol=2):
    """The command line of a run. A test speaks protocol 2, the one of today's lines, unless
    it names another or gives protocol=None, as a parent of the original protocol does."""
    exe = exe or EXE
    args = list(args)
    if protocol is not None and "--protocol" not in args:
        args = ["--protocol", str(protocol)] + args
    return ([WINE, exe] if ON_WINDOWS else [exe]) + args


class Recorder:
    """One recorder process with pipes on its three streams; lines are read with timeouts."""

    def __init__(self, args, exe=None, display=False, env=None, protocol=2):
        child_env = dict(os.environ)
        if not display:
            child_env.pop("DISPLAY", None)  # no overlay: tests must not share one screen
        if env:
            child_env.update(env)
        self.proc = subprocess.Popen(command(args, exe, protocol), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=child_env)
        self.lines = queue.Queue()
        self.stdout = bytearray()
        self.stderr = b""
        self._stderr_checked = False
        self._partial = bytearray()
        self._reader = threading.Thread(target=self._read_stdout, daemon=True)
        self._reader.start()
        self._err_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._err_reader.start()

    def _read_stdout(self):
        drain(self.proc, self.proc.stdout, self._take_stdout)
        if self._partial:
            self.lines.put(bytes(self._partial))
        self.lines.put(None)

    def _take_stdout(self, chunk):
        self.stdout += chunk
        self._partial += chunk
        while True:
            end = self._partial.find(b"\n")
            if end < 0:
                return
            self.lines.put(bytes(self._partial[:end + 1]))
            del self._partial[:end + 1]

    def _read_stderr(self):
        err = bytearray()
        drain(self.proc, self.proc.stderr, err.extend)
        self.stderr = bytes(err)

    def next_line(self, timeout=10.0):
        """The next complete stdout line with its end of line, or None at the end of output."""
        return self.lines.get(timeout=timeout)

    def wait_for(self, prefix, timeout=10.0):
        """Reads lines until one starts with prefix; returns it (raises on timeout or end)."""
        deadline = time.monotonic() + timeout
        while True:
            line = self.next_line(max(0.01, deadline - time.monotonic()))
            if line is None:
                raise AssertionError("output ended before %r" % prefix)
            if line.startswith(prefix):
                return line

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def close_stdin(self):
        self.proc.stdin.close()

    def finish(self, timeout=20.0):
        """Waits for the exit; returns (exit code, all stdout bytes, all stderr bytes)."""
        try:
            if not self.proc.stdin.closed:
                self.proc.stdin.close()
        except BrokenPipeError:
            pass
        code = self.proc.wait(timeout=timeout)
        self._reader.join(timeout)
        self._err_reader.join(timeout)
        for pipe, reader in ((self.proc.stdout, self._reader),
                             (self.proc.stderr, self._err_reader)):
            if not reader.is_alive():
                pipe.close()
        self._stderr_checked = True
        check_no_sanitizer_report(self.stderr)
        check_payloads(bytes(self.stdout))
        return code, bytes(self.stdout), self.stderr

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if not self._stderr_checked:  # a test that never finished the run: check it here
            self._err_reader.join(5.0)
            self._stderr_checked = True
            check_no_sanitizer_report(self.stderr)
            check_payloads(bytes(self.stdout))


def drain(proc, pipe, sink):
    """Hands every chunk read from one of proc's output pipes to sink, until the pipe ends or
    proc has exited and the pipe is empty. Under Wine a process started on the child's behalf
    (the desktop, the resident services) inherits the write ends and can hold them open long
    after the child has gone, so the end of the pipe alone cannot mark the end of the output."""
    fd = pipe.fileno()
    while True:
        exited = proc.poll() is not None  # before the check for data: then nothing can follow
        if select.select([fd], [], [], 0.05)[0]:
            chunk = os.read(fd, 65536)
            if not chunk:
                return
            sink(chunk)
        elif exited:
            return


def _run_to_end(argv, stdin, timeout, env=None, cwd=None, merge_stderr=False):
    child_env = dict(os.environ)
    child_env.pop("DISPLAY", None)
    if env:
        child_env.update(env)
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT if merge_stderr else subprocess.PIPE,
                            env=child_env, cwd=cwd)
    out, err = bytearray(), bytearray()
    pipes = [(proc.stdout, out)] + ([] if merge_stderr else [(proc.stderr, err)])
    readers = [threading.Thread(target=drain, args=(proc, pipe, sink.extend), daemon=True)
               for pipe, sink in pipes]
    for reader in readers:
        reader.start()
    try:
        proc.stdin.write(stdin)
        proc.stdin.close()
    except BrokenPipeError:
        pass  # a recorder that failed at start-up reads nothing
    try:
        code = proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise
    for reader in readers:
        reader.join(timeout)
    for pipe, _ in pipes:
        pipe.close()
    check_no_sanitizer_report(bytes(out) if merge_stderr else bytes(err))
    check_payloads(bytes(out))
    return code, bytes(out), bytes(err)


def run(args, stdin=b"", exe=None, timeout=30.0, env=None, protocol=2):
    """Runs the recorder to the end with the given standard input; (code, stdout, stderr)."""
    return _run_to_end(command(args, exe, protocol), stdin, timeout, env=env)


def read_wav(path):
    """(channels, sample width, rate, frames as bytes) read by Python's own wave module."""
    with wave.open(path, "rb") as w:
        return w.getnchannels(), w.getsampwidth(), w.getframerate(), w.readframes(w.getnframes())


def play_tone(seconds, volume=0.5, frequency=1000):
    """Starts playing a sine into the null sink that the default capture device records."""
    return subprocess.Popen(["sox", "-q", "-n", "-t", "pulseaudio", "mic", "synth", str(seconds),
                             "sine", str(frequency), "vol", str(volume)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def play_tone_now(seconds, volume=0.5, frequency=1000):
    """As play_tone, returning once the tone's stream has joined the sink, so that a short
    recording started next hears it from its start even when sox is slow to start."""
    def streams():
        listing = subprocess.run(["pactl", "list", "short", "sink-inputs"],
                                 capture_output=True, check=True).stdout
        return len(listing.splitlines())

    before = streams()
    tone = play_tone(seconds, volume, frequency)
    if not wait_until(lambda: streams() > before or tone.poll() is not None):
        raise AssertionError("the tone never started playing")
    return tone


def play_noise(seconds, volume=0.3):
    """Starts playing white noise into the sink: a level that changes at every tick."""
    return subprocess.Popen(["sox", "-q", "-n", "-t", "pulseaudio", "mic", "synth", str(seconds),
                             "whitenoise", "vol", str(volume)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop_sound(player):
    if player.poll() is None:
        player.kill()
    player.wait()


def temp_dir(test):
    """A fresh folder removed after the test."""
    d = tempfile.TemporaryDirectory(prefix="orlenda-e2e-")
    test.addCleanup(d.cleanup)
    return d.name


def run_in(folder, args, stdin=b"", exe=None, timeout=30.0):
    """As run(), with the recorder's current folder set to folder."""
    return _run_to_end(command(args, exe), stdin, timeout, cwd=folder)


def run_merged(args, stdin=b"", exe=None, timeout=30.0):
    """Runs the recorder with standard error joined to standard output; (code, both streams)."""
    code, both, _ = _run_to_end(command(args, exe), stdin, timeout, merge_stderr=True)
    return code, both


def output_lines(data):
    """The lines of a stream without their ends; raises unless every line ends in EOL."""
    if not data:
        return []
    if not data.endswith(EOL):
        raise AssertionError("output does not end in a complete line: %r" % data[-40:])
    lines = data[:-len(EOL)].split(EOL)
    for line in lines:
        if b"\n" in line or b"\r" in line:
            raise AssertionError("line with a stray line end: %r" % line)
    return lines


def wait_until(predicate, timeout=10.0, interval=0.02):
    """Polls predicate until it holds (True) or the timeout has passed (False)."""
    deadline = time.monotonic() + timeout
    while True:
        if predicate():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)


def file_size(path):
    """The size of the file, or -1 when it does not exist."""
    try:
        return os.path.getsize(path)
    except OSError:
        return -1


WAV_HEADER_FIELDS = ("riff", "riffSize", "wave", "fmt", "fmtSize", "formatTag", "channels",
                     "sampleRate", "byteRate", "blockAlign", "bitsPerSample", "data", "dataSize")


def wav_header(path):
    """The fields of the first 44 bytes of a WAV file, by name (see WAV_HEADER_FIELDS)."""
    with open(path, "rb") as f:
        head = f.read(44)
    if len(head) != 44:
        raise AssertionError("%s holds only %d bytes" % (path, len(head)))
    return dict(zip(WAV_HEADER_FIELDS, struct.unpack("<4sI4s4sIHHIIHH4sI", head)))


def settled_wav_header(path, attempts=20):
    """The header of a file that a recorder may be updating: its two sizes are two writes, so
    a read can fall between them; read again until they agree (or give the last read)."""
    for _ in range(attempts):
        head = wav_header(path)
        if head["riffSize"] == head["dataSize"] + 36:
            return head
        time.sleep(0.005)
    return head


def check_complete_wav(path):
    """Raises unless path is a finished recording: the 44-byte header of 16-bit PCM, mono,
    16000 Hz with the final sizes, no other chunk, and the same samples through Python's wave
    module. Returns the samples as an array of signed 16-bit integers."""
    head = wav_header(path)
    size = os.path.getsize(path)
    expected = {"riff": b"RIFF", "wave": b"WAVE", "fmt": b"fmt ", "fmtSize": 16, "formatTag": 1,
                "channels": 1, "sampleRate": 16000, "byteRate": 32000, "blockAlign": 2,
                "bitsPerSample": 16, "data": b"data"}
    wrong = {k: head[k] for k in expected if head[k] != expected[k]}
    if wrong:
        raise AssertionError("%s: header fields %r" % (path, wrong))
    data = head["dataSize"]
    if data % 2 or head["riffSize"] != data + 36 or size != data + 44:
        raise AssertionError("%s: data size %d, RIFF size %d, file length %d"
                             % (path, data, head["riffSize"], size))
    channels, width, rate, frames = read_wav(path)
    if (channels, width, rate, len(frames)) != (1, 2, 16000, data):
        raise AssertionError("%s through wave: %r" % (path, (channels, width, rate, len(frames))))
    samples = array.array("h")
    samples.frombytes(frames)
    return samples
