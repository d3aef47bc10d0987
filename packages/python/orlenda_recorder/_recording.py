"""One take: its events, its end and its commands. A take runs either in a recorder of its
own (record) or in a session's recorder (Session.start); the lines of the take are the same
in both, and only the way commands reach the recorder differs."""

from __future__ import annotations

import base64
import json
import os
import sys
import queue
import subprocess
import threading
from typing import Any, Callable, Iterator, List, Mapping, NamedTuple, Optional, Tuple, Union

from ._command import (PROTOCOL, OptionValue, check_version, option_arguments, resolve, start,
                       strip_line)
from ._errors import RecorderError, exit_error
from ._guard import guard
from ._types import Audio, Event, Take

# A start is slower while the system's audio service wakes up (the recorder itself gives up
# after 5 s without audio); a stop takes well under a second.
READY_TIMEOUT = 10.0
FINISH_TIMEOUT = 5.0


class Result(NamedTuple):
    """A kept take: the file's path and the take's account."""
    path: str
    take: Optional[Take]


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

    def __init__(self, path: str, finish_timeout: float) -> None:
        self.path = path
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
        self._events: "queue.Queue[Optional[Event]]" = queue.Queue()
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
            raise RecorderError("the take was cancelled", "cancelled")
        return result

    def cancel(self) -> None:
        """Throws the take away; returns once the file is deleted."""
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
        text), autostop (the reason) and take (the account)."""
        while True:
            event = self._events.get()
            if event is None:
                self._events.put(None)  # for the next iterator
                return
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
                self._pending.append((word, final))
                return
            send = self._send
        send(word, final)

    def _attach(self, send: Callable[[str, bool], None]) -> None:
        with self._cond:
            self._send = send
            pending, self._pending = self._pending, []
        for word, final in pending:
            send(word, final)

    def _emit(self, kind: str, value: Any = None) -> None:
        self._events.put(Event(kind, value))

    def _line(self, word: str, rest: bytes) -> None:
        if self._ended:
            return
        if not self._ready:
            if word != "READY":
                return  # READY is always first: nothing before it is the take's
            with self._cond:
                self._ready = True
                self._cond.notify_all()
            self._emit("ready")
            return
        if word == "LEVEL":
            self._emit("level", float(rest.decode("latin-1")))
        elif word == "DEVICE":
            device = _json(rest)
            if isinstance(device, dict):
                self._emit("device", device)
        elif word == "ACTION":
            self._emit("action", rest.decode("latin-1"))
        elif word in ("PAUSED", "RESUMED"):
            self._emit(word.lower())
        elif word == "SPEECH":
            self._emit("speech", _json(rest))
        elif word == "AUDIO":
            block = _json(rest)
            if isinstance(block, dict) and isinstance(block.get("data"), str):
                self._emit("audio", Audio(base64.b64decode(block["data"]), block.get("frame", 0),
                                          block.get("rate", 0)))
        elif word == "AUTOSTOP":
            stop = _json(rest)
            if isinstance(stop, dict):
                self._emit("autostop", stop.get("reason"))
        elif word == "TAKE":
            self._take = _json(rest)
            self._emit("take", self._take)
        elif word == "STOPPED":
            self._succeed(Result(stopped_path(rest, self.path), self._take))
        elif word == "CANCELLED":
            self._succeed(None)
        # a line that a newer recorder writes and this package does not know is passed over

    def _warning(self, text: str) -> None:
        self._emit("warning", text)

    def _succeed(self, result: Optional[Result]) -> None:
        with self._cond:
            if self._ended:
                return
            self._ended = True
            self._result = result
            self._cond.notify_all()
        self._events.put(None)

    def _fail(self, error: RecorderError) -> None:
        with self._cond:
            if self._ended:
                return
            self._ended = True
            self._error = error
            self._cond.notify_all()
        self._events.put(None)

    def _killed_error(self) -> RecorderError:
        return RecorderError("the recorder did not finish within %g s and was killed; %s is still "
                             "a valid WAV of what it recorded" % (self._finish_timeout, self.path),
                             "killed")


def record(output: "Union[str, Any]", *, executable: str, env: Optional[Mapping[str, str]] = None,
           ready_timeout: float = READY_TIMEOUT, finish_timeout: float = FINISH_TIMEOUT,
           **options: OptionValue) -> Recording:
    recording = Recording(resolve(output), finish_timeout)
    args = ["--protocol", str(PROTOCOL), "--output", recording.path] + option_arguments(options)
    check_version(executable, env)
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
        if killed:
            recording._fail(killed[0])
        elif code != 0 or not recording.ended:
            recording._fail(exit_error(code, error_text[-1] if error_text else None))
        exited.set()

    err_reader = threading.Thread(target=read_stderr, daemon=True)
    err_reader.start()
    threading.Thread(target=read_stdout, daemon=True).start()
    recording._kill = kill
    recording._attach(send)

