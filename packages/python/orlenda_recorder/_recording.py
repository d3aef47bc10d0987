"""One take: its events, its end and its commands. A take runs either in a recorder of its
own (record) or in a session's recorder (Session.start); the lines of the take are the same
in both, and only the way commands reach the recorder differs."""

from __future__ import annotations

import base64
import collections
import json
import os
import subprocess
import sys
import threading
from typing import (Any, Callable, Deque, Iterator, List, Mapping, NamedTuple, Optional, Tuple,
                    Union)

from ._command import (PROTOCOL, OptionValue, capabilities, option_arguments, option_pairs,
                       require_options, resolve, start, strip_line)
from ._errors import RecorderError, exit_error
from ._guard import guard
from ._types import (ActionEvent, Audio, AudioEvent, AutostopEvent, DeviceEvent, Event, LevelEvent,
                     PausedEvent, ReadyEvent, ResumedEvent, SpeechEvent, Take, TakeEvent,
                     WarningEvent)

# A start is slower while the system's audio service wakes up (the recorder itself gives up
# after 5 s without audio); a stop takes well under a second.
READY_TIMEOUT = 10.0
FINISH_TIMEOUT = 5.0


# Events that nobody has taken yet are kept up to these numbers of audio blocks and of
# levels: beyond them the oldest go, and the frames of the audio dropped are counted, as the
# recorder's own stream does. Every other event is kept: a take has few.
MAX_QUEUED_AUDIO = 256
MAX_QUEUED_LEVELS = 256

# What a killed recorder leaves in the file, by format.
_KILLED_LEAVES = {
    "wav": "is still a valid WAV of what it recorded",
    "flac": "keeps the FLAC frames written before, without its final STREAMINFO",
    "opus": "keeps the Ogg Opus pages written before (up to its last half second is missing)",
}

_DELETION_WARNING = "the recording could not be deleted"


class Result(NamedTuple):
    """A kept take: the file's path and the take's account (protocol 2 always gives it)."""
    path: str
    take: Take


def _json(rest: bytes) -> Any:
    try:
        return json.loads(rest.decode("utf-8"))
    except ValueError:
        return None


def split_line(line: bytes) -> Tuple[str, bytes]:
    word, _, rest = line.partition(b" ")
    return word.decode("latin-1"), rest


def stopped_path(raw: bytes, given: str) -> str:
    """The path that a STOPPED line names: elsewhere the bytes given. On Windows the
    recorder writes it in the ANSI code page when that can hold the path, else in UTF-8;
    either way it names the file asked for, so the path given is the answer there."""
    if sys.platform == "win32":
        return given
    return os.fsdecode(raw)


class Recording:
    """A take. Use it as a context manager: leaving the block keeps what was recorded (as
    stop() does) unless the take has ended already."""

    def __init__(self, path: str, finish_timeout: float, format: str = "wav") -> None:
        self.path = path
        self._format = format
        #: The frames of audio events dropped because nobody took them in time.
        self.dropped_frames = 0
        self._queued: Deque[Event] = collections.deque()
        self._queued_audio = 0
        self._queued_levels = 0
        self._final: Optional[Tuple[Optional[Result]]] = None  # the final line's result
        self._defer_end = False  # the end waits for _finish(), once both pipes are read
        self._undeleted: Optional[str] = None
        self._unstarted: Optional[Callable[[], None]] = None
        self._stopped_unstarted = False
        self.pid: Optional[int] = None
        self._finish_timeout = finish_timeout
        self._cond = threading.Condition()
        self._ready = False
        self._ended = False
        self._result: Optional[Result] = None
        self._error: Optional[RecorderError] = None
        self._take: Optional[Take] = None
        self._sent: Optional[str] = None
        self._send: Optional[Callable[[str, bool], None]] = None
        self._pending: List[Tuple[str, bool]] = []
        self._kill: Callable[[RecorderError], None] = lambda error: None

    def __enter__(self) -> "Recording":
        return self

    def __exit__(self, kind: Any, value: Any, traceback: Any) -> None:
        if self._ended:
            return
        try:
            self.stop()
        except RecorderError:
            if kind is None:
                raise

    def wait_ready(self, timeout: Optional[float] = None) -> None:
        """Returns at READY; raises RecorderError when the take did not start."""
        with self._cond:
            if not self._cond.wait_for(lambda: self._ready or self._ended, timeout):
                raise RecorderError("no READY within %g s" % (timeout or 0), "timeout")
            if self._error is not None:
                raise self._error

    def stop(self) -> Result:
        """Keeps the take; returns once the file is complete: its path and its account."""
        self._command("STOP", True)
        result = self._wait_end()
        if result is None:
            raise RecorderError(
                "the take was stopped before it started: nothing was recorded and there is no "
                "file" if self._stopped_unstarted else "the take was cancelled", "cancelled")
        return result

    def cancel(self) -> None:
        """Throws the take away; returns once the file is deleted. Raises RecorderError with
        reason "file" when the system refused the deletion (the file stays at path)."""
        self._command("CANCEL", True)
        self._wait_end()

    def wait(self, timeout: Optional[float] = None) -> Optional[Result]:
        """Waits until the take has ended by any means (stop(), cancel(), a limit, the
        session's end): its result if kept, None if cancelled. Raises RecorderError when it
        failed, or when timeout seconds pass first."""
        with self._cond:
            if not self._cond.wait_for(lambda: self._ended, timeout):
                raise RecorderError("the take did not end within %g s" % (timeout or 0), "timeout")
        return self._wait_end()

    def pause(self) -> None:
        self._command("PAUSE", False)

    def resume(self) -> None:
        self._command("RESUME", False)

    def events(self) -> Iterator[Event]:
        """The take's events as they come, until it ends: ready, level (float), device,
        action ("STOP" or "CANCEL"), paused, resumed, speech, audio (Audio), warning (the
        text), autostop (the reason) and take (the account). Events wait here until taken;
        beyond MAX_QUEUED_AUDIO blocks of audio the oldest are dropped (dropped_frames
        counts them), beyond MAX_QUEUED_LEVELS levels the oldest levels."""
        while True:
            with self._cond:
                self._cond.wait_for(lambda: bool(self._queued) or self._ended)
                if not self._queued:
                    return
                event = self._queued.popleft()
                if event.kind == "audio":
                    self._queued_audio -= 1
                elif event.kind == "level":
                    self._queued_levels -= 1
            yield event

    __iter__ = events

    @property
    def ended(self) -> bool:
        return self._ended

    def _wait_end(self) -> Optional[Result]:
        with self._cond:
            self._cond.wait_for(lambda: self._ended)
            if self._error is not None:
                raise self._error
            return self._result

    def _command(self, word: str, final: bool) -> None:
        with self._cond:
            if self._ended or self._sent:
                return
            if final:
                self._sent = word
            if self._send is None:
                if final and self._unstarted is not None:
                    drop, self._unstarted = self._unstarted, None
                    self._stopped_unstarted = word == "STOP"
                else:
                    self._pending.append((word, final))
                    return
            else:
                send = self._send
                drop = None
        if drop is not None:
            # A take whose START has not gone out ends where it waits: there is no file, and
            # the recorder never hears of it.
            drop()
            self._succeed(None)
            return
        send(word, final)

    def _attach(self, send: Callable[[str, bool], None]) -> None:
        with self._cond:
            self._unstarted = None
            self._send = send
            pending, self._pending = self._pending, []
        for word, final in pending:
            send(word, final)

    def _emit(self, event: Event) -> None:
        with self._cond:
            if self._ended:
                return
            queued = self._queued
            if event.kind == "audio":
                if self._queued_audio >= MAX_QUEUED_AUDIO:
                    oldest = next(e for e in queued if e.kind == "audio")
                    queued.remove(oldest)
                    self.dropped_frames += len(oldest.value.data) // 2
                else:
                    self._queued_audio += 1
            elif event.kind == "level":
                if self._queued_levels >= MAX_QUEUED_LEVELS:
                    queued.remove(next(e for e in queued if e.kind == "level"))
                else:
                    self._queued_levels += 1
            queued.append(event)
            self._cond.notify_all()

    def _line(self, word: str, rest: bytes) -> None:
        if self._ended or self._final is not None:
            return
        if not self._ready:
            if word != "READY":
                return  # READY is always first: nothing before it is the take's
            with self._cond:
                self._ready = True
                self._cond.notify_all()
            self._emit(ReadyEvent("ready", None))
            return
        if word == "LEVEL":
            self._emit(LevelEvent("level", float(rest.decode("latin-1"))))
        elif word == "DEVICE":
            device = _json(rest)
            if isinstance(device, dict):
                self._emit(DeviceEvent("device", device))  # type: ignore[arg-type]
        elif word == "ACTION":
            self._emit(ActionEvent("action", rest.decode("latin-1")))  # type: ignore[arg-type]
        elif word == "PAUSED":
            self._emit(PausedEvent("paused", None))
        elif word == "RESUMED":
            self._emit(ResumedEvent("resumed", None))
        elif word == "SPEECH":
            edge = _json(rest)
            if isinstance(edge, dict):
                self._emit(SpeechEvent("speech", edge))
        elif word == "AUDIO":
            block = _json(rest)
            if isinstance(block, dict) and isinstance(block.get("data"), str):
                self._emit(AudioEvent("audio", Audio(base64.b64decode(block["data"]),
                                                     block.get("frame", 0), block.get("rate", 0))))
        elif word == "AUTOSTOP":
            stop = _json(rest)
            if isinstance(stop, dict):
                self._emit(AutostopEvent("autostop", stop.get("reason")))  # type: ignore[arg-type]
        elif word == "TAKE":
            account = _json(rest)
            if isinstance(account, dict):
                self._take = account  # type: ignore[assignment]
                self._emit(TakeEvent("take", account))  # type: ignore[arg-type]
        elif word == "STOPPED":
            self._end(Result(stopped_path(rest, self.path), self._take or {}))
        elif word == "CANCELLED":
            self._end(None)
        # a line that a newer recorder writes and this package does not know is passed over

    def _warning(self, text: str) -> None:
        """A warning after the take's end is not the take's."""
        if text.startswith(_DELETION_WARNING):
            self._undeleted = text
        self._emit(WarningEvent("warning", text))

    def _end(self, result: Optional[Result]) -> None:
        """The final line. A take of its own recorder ends once both pipes are read, so that
        every warning of the take comes before its end."""
        self._final = (result,)
        if not self._defer_end:
            self._finish()

    def _finish(self) -> None:
        if self._final is None:
            return
        result = self._final[0]
        if result is None and os.path.lexists(self.path):
            said = "" if self._undeleted is None else " (WARNING %s)" % self._undeleted
            self._fail(RecorderError(
                "the take was cancelled, but its file could not be deleted: %s%s" % (self.path, said),
                "file", line=None if self._undeleted is None else "WARNING " + self._undeleted,
                meaning="the file of a cancelled take could not be deleted"))
        else:
            self._succeed(result)

    def _succeed(self, result: Optional[Result]) -> None:
        with self._cond:
            if self._ended:
                return
            self._ended = True
            self._result = result
            self._cond.notify_all()

    def _fail(self, error: RecorderError) -> None:
        with self._cond:
            if self._ended:
                return
            self._ended = True
            self._error = error
            self._cond.notify_all()

    def _killed_error(self) -> RecorderError:
        return RecorderError("the recorder did not finish within %g s and was killed; %s %s" % (
            self._finish_timeout, self.path, _KILLED_LEAVES.get(self._format, _KILLED_LEAVES["wav"])),
            "killed")


def record(output: "Union[str, Any]", *, executable: str, env: Optional[Mapping[str, str]] = None,
           ready_timeout: float = READY_TIMEOUT, finish_timeout: float = FINISH_TIMEOUT,
           **options: OptionValue) -> Recording:
    recording = Recording(resolve(output), finish_timeout, str(options.get("format") or "wav"))
    recording._defer_end = True
    args = ["--protocol", str(PROTOCOL), "--output", recording.path] + option_arguments(options)
    require_options(executable, capabilities(executable, env),
                    [("--output", recording.path)] + option_pairs(options))
    proc = start(executable, args, env)
    _run(recording, proc, ready_timeout, finish_timeout)
    return recording


def _run(recording: Recording, proc: "subprocess.Popen[bytes]", ready_timeout: float,
         finish_timeout: float) -> None:
    assert proc.stdin is not None and proc.stdout is not None and proc.stderr is not None
    stdin, stdout, stderr = proc.stdin, proc.stdout, proc.stderr
    recording.pid = proc.pid
    killed: List[RecorderError] = []
    # Reentrant: the SIGTERM handler ends the take from the main thread, which may be writing.
    write_lock = threading.RLock()
    finish_timer: List[threading.Timer] = []
    exited = threading.Event()

    def kill(error: RecorderError) -> None:
        if not killed:
            killed.append(error)
            proc.kill()  # TerminateProcess on Windows

    def send(word: str, final: bool) -> None:
        # STOP or CANCEL is the last command the recorder reads: standard input closes with it.
        with write_lock:
            if stdin.closed:
                return
            try:
                stdin.write(("%s\n" % word).encode())
                stdin.flush()
                if final:
                    stdin.close()
            except OSError:
                pass  # it has ended already; its exit code tells why
            if final and not finish_timer:
                timer = threading.Timer(finish_timeout, lambda: kill(recording._killed_error()))
                timer.daemon = True
                timer.start()
                finish_timer.append(timer)

    def end() -> None:
        recording._command("STOP", True)
        if not exited.wait(finish_timeout + 1.0):
            kill(recording._killed_error())

    unguard = guard(end)

    def ready_passed() -> None:
        if not recording._ready:
            kill(RecorderError("the recorder did not get ready within %g s and was killed"
                               % ready_timeout, "timeout"))

    ready_timer = threading.Timer(ready_timeout, ready_passed)
    ready_timer.daemon = True
    ready_timer.start()

    error_text: List[str] = []

    def read_stderr() -> None:
        for raw in stderr:
            line = strip_line(raw)
            if line is None:
                continue
            text = line.decode("utf-8", "replace")
            if text.startswith("ERROR "):
                error_text.append(text[len("ERROR "):])
            elif text.startswith("WARNING "):
                recording._warning(text[len("WARNING "):])

    def read_stdout() -> None:
        for raw in stdout:
            line = strip_line(raw)
            if line is not None:
                recording._line(*split_line(line))
        err_reader.join()
        code = proc.wait()
        ready_timer.cancel()
        for timer in finish_timer:
            timer.cancel()
        stdout.close()
        stderr.close()
        with write_lock:
            if not stdin.closed:
                try:
                    stdin.close()
                except OSError:
                    pass
        unguard()
        # A final line read is the take's end, whatever came after it.
        if recording._final is not None:
            recording._finish()
        elif killed:
            recording._fail(killed[0])
        else:
            recording._fail(exit_error(code, error_text[-1] if error_text else None))
        exited.set()

    err_reader = threading.Thread(target=read_stderr, daemon=True)
    err_reader.start()
    threading.Thread(target=read_stdout, daemon=True).start()
    recording._kill = kill
    recording._attach(send)

