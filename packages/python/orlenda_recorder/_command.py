"""The recorder's command line from keyword options, starting it, and the one check of its
version."""

from __future__ import annotations

import math
import os
import subprocess
import sys
import threading
from typing import IO, Dict, List, Mapping, Optional, Tuple, Union

from ._errors import RecorderError

PROTOCOL = 2

OptionValue = Union[str, int, float, bool, None]

# Options that the package itself decides: a caller who passed them would break its reading.
_RESERVED = {"protocol", "session", "output", "list_devices", "version", "help"}


def option_arguments(options: Mapping[str, OptionValue]) -> List[str]:
    """Each option as the recorder spells it: max_seconds=5 is --max-seconds 5,
    no_overlay=True is --no-overlay, and False or None leave the option out. New options of
    the recorder work as soon as it has them."""
    args: List[str] = []
    for key, value in options.items():
        if key in _RESERVED:
            raise TypeError("the option %s is the package's own to set" % key)
        if value is None or value is False:
            continue
        flag = "--" + key.replace("_", "-")
        if value is True:
            args.append(flag)
        elif isinstance(value, str):
            args += [flag, value]
        elif isinstance(value, (int, float)) and math.isfinite(value):
            args += [flag, repr(value) if isinstance(value, float) else str(value)]
        else:
            raise TypeError("the option %s takes a str, a finite number or a bool" % key)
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


_versions: Dict[str, Tuple[str, int]] = {}
_versions_lock = threading.Lock()


def check_version(executable: str, env: Optional[Mapping[str, str]]) -> Tuple[str, int]:
    """Asks the recorder once which protocol it speaks; raises unless it is this package's.
    A recorder of protocol 1 does not know --version: it asks for --output instead."""
    with _versions_lock:
        known = _versions.get(executable)
    if known is not None:
        return known
    _, out, _ = run_to_end(executable, ["--version"], env, 10.0)
    # The first line; from 0.4.0 the lines of what the recorder has follow it.
    words = out[0].decode("utf-8", "replace").split(" ") if out else []
    valid = (len(words) == 4 and words[0] == "orlenda-recorder" and words[2] == "protocol"
             and words[3].isdigit())
    protocol = int(words[3]) if valid else 1
    if protocol < PROTOCOL:
        which = ("orlenda-recorder %s, protocol %d" % (words[1], protocol) if valid
                 else "a recorder of protocol 1 (it does not answer --version)")
        raise RecorderError("%s is %s; this package speaks protocol %d and needs orlenda-recorder "
                            "0.2.0 or later" % (executable, which, PROTOCOL), "version")
    with _versions_lock:
        _versions[executable] = (words[1], protocol)
    return words[1], protocol


def resolve(path: "Union[str, os.PathLike[str]]") -> str:
    return os.path.abspath(os.fspath(path))
