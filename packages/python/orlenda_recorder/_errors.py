"""The failures a recorder reports, as one exception type with the reason in a word."""

from __future__ import annotations

import signal as _signal
from typing import Dict, Optional, Tuple

from ._types import Reason


class RecorderError(Exception):
    """A start or a take that failed. reason is a word (no-path, invalid-option, file,
    device, start, commands, no-audio, disk, output, crashed, spawn, timeout, killed,
    version, cancelled, closed); exit_code the recorder's exit code (negative for the
    signal that ended it, as subprocess gives it) and signal that signal's name
    ("SIGSEGV"); line its ERROR line (or a session's "take not started" WARNING)."""

    def __init__(self, message: str, reason: Reason, exit_code: Optional[int] = None,
                 line: Optional[str] = None, meaning: Optional[str] = None,
                 detail: Optional[str] = None, signal: Optional[str] = None) -> None:
        super().__init__(message)
        self.reason: Reason = reason
        self.exit_code = exit_code
        self.signal = signal
        self.line = line
        #: What the failure means for the app, and for a file that could not be created, why.
        self.meaning = meaning or message
        self.detail = detail


# The ERROR lines' texts, by how they begin, with what each means for the app.
_ERROR_LINES: "list[Tuple[str, Reason, str]]" = [
    ("missing --output path", "no-path", "the recorder was given no output path"),
    ("invalid value for --", "invalid-option",
     "an option was missing its value or had a malformed one"),
    ("encoder init failed", "file", "the output file could not be created"),
    ("capture device init failed", "device",
     "no capture device could be opened (is a microphone connected and allowed?)"),
    ("capture devices could not be listed", "device",
     "the capture devices could not be listed (no audio system answered)"),
    ("capture device start failed", "start", "the capture device could not be started"),
    ("command reader could not be started", "commands", "the recorder could not read its commands"),
    ("capture device delivered no audio", "no-audio",
     "the microphone delivered no audio (is it switched on, or taken by another program?)"),
    ("the recording file could not be completed", "disk",
     "the recording file's disk does not answer"),
    ("standard output could not be written", "output", "the recorder could not write its answer"),
]

_EXIT_REASONS: Dict[int, Reason] = {1: "output", 2: "invalid-option", 3: "file", 4: "device", 5: "start",
                 6: "commands",
                 7: "no-audio", 8: "disk"}

# The codes in "encoder init failed: N": the failures a user fixes by choosing another file.
_ENCODER_CODES = {
    "-7": "the folder does not exist",
    "-6": "access denied, or on Windows a folder",
    "-15": "the path is a folder",
    "-1": "the file is in use by another program",
    "-18": "the disk is full",
}


def describe_error_text(text: str) -> Optional[Tuple[Reason, str, Optional[str]]]:
    """(reason, meaning, detail) for the text of an ERROR line, or None for one this
    package does not know."""
    for start, reason, meaning in _ERROR_LINES:
        if text.startswith(start):
            detail = None
            if start == "encoder init failed":
                detail = _ENCODER_CODES.get(text[len(start) + 2:])
            return reason, meaning, detail
    return None


def _exit_meaning(code: int) -> Optional[str]:
    reason = _EXIT_REASONS.get(code)
    return next((meaning for _, r, meaning in _ERROR_LINES if r == reason), None)


def exit_error(code: int, error_text: Optional[str]) -> RecorderError:
    """The error of a recorder that ended without its final line; error_text is its ERROR
    line without the word. A negative code is the signal that ended it."""
    known = describe_error_text(error_text) if error_text is not None else None
    detail: Optional[str] = None
    reason: Reason
    if known:
        reason, meaning, detail = known
    elif code in _EXIT_REASONS:
        reason, meaning = _EXIT_REASONS[code], _exit_meaning(code) or "the recorder failed"
    else:
        reason, meaning = "crashed", "the recorder crashed or was killed"
    said = "" if error_text is None else " (ERROR %s)" % error_text
    how = "signal %d" % -code if code < 0 else "exit code %d" % code
    message = "%s%s%s, %s" % (meaning, ": " + detail if detail else "", said, how)
    line = None if error_text is None else "ERROR " + error_text
    return RecorderError(message, reason, code, line, meaning, detail, signal_name(code))


def signal_name(code: Optional[int]) -> Optional[str]:
    """The name of the signal that a negative exit code stands for."""
    if code is None or code >= 0:
        return None
    try:
        return _signal.Signals(-code).name
    except ValueError:
        return "signal %d" % -code


def take_not_started_error(text: Optional[str]) -> RecorderError:
    """A session's take that did not start: its warning carries what a single run's ERROR
    line would."""
    known = describe_error_text(text) if text is not None else None
    reason: Reason
    meaning: str
    reason, meaning, detail = known if known else ("start", "the take did not start", None)
    message = "the take did not start: %s%s%s" % (
        meaning, ": " + detail if detail else "", "" if text is None else " (%s)" % text)
    line = None if text is None else "WARNING take not started: " + text
    return RecorderError(message, reason, None, line, meaning, detail)
