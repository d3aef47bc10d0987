"""The recorder's command line from keyword options, starting it, and the one check of its
version."""

from __future__ import annotations

import math
import os
import subprocess
import sys
import threading
from typing import IO, Dict, List, Mapping, Optional, Tuple, Union

from ._errors import RecorderError, signal_name
from ._types import Capabilities

PROTOCOL = 2

OptionValue = Union[str, int, float, bool, None]

# Options that the package itself decides: a caller who passed them would break its reading.
_RESERVED = {"protocol", "session", "output", "list_devices", "version", "help"}


def option_pairs(options: Mapping[str, OptionValue]) -> List[Tuple[str, Optional[str]]]:
    """Each option as the recorder spells it, as (flag, value) with None for a switch:
    max_seconds=5 is --max-seconds 5, no_overlay=True is --no-overlay, and False or None
    leave the option out. New options of the recorder work as soon as it has them."""
    pairs: List[Tuple[str, Optional[str]]] = []
    for key, value in options.items():
        if key in _RESERVED:
            raise TypeError("the option %s is the package's own to set" % key)
        if value is None or value is False:
            continue
        flag = "--" + key.replace("_", "-")
        if value is True:
            pairs.append((flag, None))
        elif isinstance(value, str):
            pairs.append((flag, value))
        elif isinstance(value, (int, float)) and math.isfinite(value):
            pairs.append((flag, repr(value) if isinstance(value, float) else str(value)))
        else:
            raise TypeError("the option %s takes a str, a finite number or a bool" % key)
    return pairs


def option_arguments(options: Mapping[str, OptionValue]) -> List[str]:
    args: List[str] = []
    for flag, value in option_pairs(options):
        args += [flag] if value is None else [flag, value]
    return args


def start(executable: str, args: List[str],
          env: Optional[Mapping[str, str]]) -> "subprocess.Popen[bytes]":
    """The recorder with pipes on its three streams. On Windows no console window opens: one
    that flashes up takes the keyboard focus away from the app that the user dictates into.
    No other child of the app inherits its standard input's write end, so that the end of
    input (STOP) comes when the app lets go of it."""
    flags = 0
    if sys.platform == "win32":
        flags = subprocess.CREATE_NO_WINDOW
    try:
        return subprocess.Popen([executable] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=None if env is None else dict(env),
                                creationflags=flags, close_fds=True)
    except OSError as error:
        raise RecorderError("could not start the recorder %s: %s" % (executable, error),
                            "spawn") from None


def lines(stream: IO[bytes]) -> "List[bytes]":
    """Every complete line of a stream without its line end (LF, on Windows CR LF). A last
    line without its line feed comes from a recorder killed mid-line and is passed over."""
    result = []
    for raw in stream:
        if raw.endswith(b"\n"):
            result.append(raw[:-2] if raw.endswith(b"\r\n") else raw[:-1])
    return result


def strip_line(raw: bytes) -> Optional[bytes]:
    """A line read with readline() without its line end; None for a torn last line."""
    if not raw.endswith(b"\n"):
        return None
    return raw[:-2] if raw.endswith(b"\r\n") else raw[:-1]


def run_to_end(executable: str, args: List[str], env: Optional[Mapping[str, str]],
               timeout: float) -> Tuple[int, List[bytes], List[str]]:
    """Runs the recorder with args to its end: (exit code, stdout lines, stderr lines)."""
    proc = start(executable, args, env)
    errors: List[bytes] = []
    assert proc.stderr is not None
    stderr: IO[bytes] = proc.stderr
    reader = threading.Thread(target=lambda: errors.extend(lines(stderr)), daemon=True)
    reader.start()
    assert proc.stdin is not None and proc.stdout is not None
    proc.stdin.close()
    timer = threading.Timer(timeout, proc.kill)
    timer.start()
    try:
        out = lines(proc.stdout)
        code = proc.wait()
    finally:
        timer.cancel()
    reader.join()
    proc.stdout.close()
    stderr.close()
    if code == -9 and not out:
        raise RecorderError("the recorder did not answer within %g s and was killed" % timeout,
                            "timeout")
    return code, out, [line.decode("utf-8", "replace") for line in errors]


# What a recorder without capability lines on --version has: the options and formats of its
# row in the protocol's table of versions.
_OPTIONS_0_2 = ["--output", "--device", "--list-devices", "--max-seconds", "--stop-after-silence",
                "--overlay-monitor", "--no-overlay", "--title", "--status", "--paused-status",
                "--version", "--help"]
_OPTIONS_0_3 = _OPTIONS_0_2 + ["--protocol", "--session", "--pre-roll", "--release-after",
                               "--stream", "--stream-rate", "--speech-events", "--format",
                               "--bitrate"]
_ROWS: Dict[str, Tuple[List[str], List[str], List[str]]] = {
    "0.2": (_OPTIONS_0_2, ["wav"], []),
    "0.3": (_OPTIONS_0_3, ["wav", "flac", "opus"], ["session", "stream"]),
}


def _older_than_0_3(version: str) -> bool:
    parts = version.replace("+", ".").replace("-", ".").split(".")
    try:
        return (int(parts[0]), int(parts[1])) < (0, 3)
    except (ValueError, IndexError):
        return False


def parse_version(lines: List[str]) -> Optional[Capabilities]:
    """The answer to --version: its first line, then capability lines (a word and its
    values); None when the first line is not a version."""
    words = lines[0].split(" ") if lines else []
    if (len(words) != 4 or words[0] != "orlenda-recorder" or words[2] != "protocol"
            or not words[3].isdigit()):
        return None
    said: Dict[str, List[str]] = {}
    for line in lines[1:]:
        values = line.split()
        if values:
            said[values[0]] = values[1:]
    options, formats, features = _ROWS["0.2" if _older_than_0_3(words[1]) else "0.3"]
    if "options" in said:
        options, formats, features = said["options"], ["wav"], []
    return Capabilities(words[1], int(words[3]), list(options), said.get("formats", list(formats)),
                        said.get("features", list(features)))


_versions: Dict[str, Capabilities] = {}
_versions_lock = threading.Lock()


def capabilities(executable: str, env: Optional[Mapping[str, str]]) -> Capabilities:
    """Asks the recorder once which protocol it speaks and what it can do; raises unless it
    speaks this package's. A recorder of protocol 1 does not know --version: it asks for
    --output instead. An executable that cannot start (a library missing) is reported with
    the loader's own words."""
    with _versions_lock:
        known = _versions.get(executable)
    if known is not None:
        return known
    code, out, err = run_to_end(executable, ["--version"], env, 10.0)
    parsed = parse_version([line.decode("utf-8", "replace") for line in out])
    protocol_one = code == 2 and any("missing --output path" in line for line in err)
    if parsed is None and not protocol_one:
        said = "; ".join(line for line in err if line.strip())
        how = "signal %s" % signal_name(code) if code < 0 else "exit code %d" % code
        raise RecorderError("could not start the recorder %s: %s (%s)" % (
            executable, said or "it gave no version", how), "spawn", code, said or None,
            signal=signal_name(code))
    if parsed is None or parsed.protocol < PROTOCOL:
        which = ("orlenda-recorder %s, protocol %d" % (parsed.version, parsed.protocol)
                 if parsed is not None else "a recorder of protocol 1 (it does not answer --version)")
        raise RecorderError("%s is %s; this package speaks protocol %d and needs orlenda-recorder "
                            "0.2.0 or later" % (executable, which, PROTOCOL), "version")
    with _versions_lock:
        _versions[executable] = parsed
    return parsed


def check_version(executable: str, env: Optional[Mapping[str, str]]) -> Tuple[str, int]:
    known = capabilities(executable, env)
    return known.version, known.protocol


def require_options(executable: str, known: Capabilities,
                    pairs: List[Tuple[str, Optional[str]]]) -> None:
    """Refuses, before anything is recorded, an option that the recorder lacks: an older one
    would ignore it (and write a WAV into a file asked for as Opus)."""
    def lacking(what: str) -> RecorderError:
        return RecorderError("%s is orlenda-recorder %s, which has no %s; a newer recorder is "
                             "needed" % (executable, known.version, what), "version")
    for flag, value in pairs:
        if flag == "--protocol":
            continue  # the package's own: a recorder of 0.2.0 ignores it and speaks protocol 2
        if flag not in known.options:
            raise lacking("option " + flag)
        if flag == "--format" and value not in known.formats:
            raise lacking("format %s (--format %s)" % (value, value))


def resolve(path: "Union[str, os.PathLike[str]]") -> str:
    return os.path.abspath(os.fspath(path))
