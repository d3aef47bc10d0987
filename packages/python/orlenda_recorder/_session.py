"""One recorder kept for many takes (--session): the microphone stays open between takes,
and each take starts at once with the moment before its start at its head."""

from __future__ import annotations

import os
import threading
from typing import Any, Callable, List, Mapping, Optional

from ._command import (PROTOCOL, OptionValue, capabilities, option_arguments, option_pairs,
                       require_options, resolve, start, strip_line)
from ._errors import RecorderError, exit_error, take_not_started_error
from ._guard import guard
from ._recording import FINISH_TIMEOUT, READY_TIMEOUT, Recording, split_line

_TAKE_WORDS = {"READY", "LEVEL", "DEVICE", "ACTION", "PAUSED", "RESUMED", "SPEECH", "AUDIO",
               "AUTOSTOP",
               "TAKE", "STOPPED", "CANCELLED"}


class Session:
    """A session's recorder. Use it as a context manager: leaving the block closes it."""

    def __init__(self, executable: str, env: Optional[Mapping[str, str]], ready_timeout: float,
                 finish_timeout: float, options: Mapping[str, OptionValue]) -> None:
        self._ready_timeout = ready_timeout
        self._finish_timeout = finish_timeout
        self._cond = threading.Condition()
        self._armed_once = False
        self._state: Optional[str] = None  # ARMED or RELEASED while idle, None during a take
        self._take: Optional[Recording] = None  # the take whose START went out
        self._queue: List[Recording] = []  # takes waiting for the session to be idle
        self._format = str(options.get("format") or "wav")
        self._not_started: Optional[str] = None  # a "take not started" warning that came first
        self._unstarted: Optional[Recording] = None  # a take that did not start, until its warning
        self._counts = {"ARMED": 0, "RELEASED": 0}
        self._error: Optional[RecorderError] = None
        self._exited = False
        self._closing = False
        self._killed: List[RecorderError] = []
        self._write_lock = threading.RLock()  # the SIGTERM handler may close it mid-write
        args = ["--protocol", str(PROTOCOL), "--session"] + option_arguments(options)
        require_options(executable, capabilities(executable, env),
                        [("--session", None)] + option_pairs(options))
        self._proc = start(executable, args, env)
        self.pid: int = self._proc.pid
        self._error_text: List[str] = []
        self._unguard = guard(self._end_for_exit)
        not_armed = RecorderError("the session did not get armed within %g s and was killed"
                                  % ready_timeout, "timeout")
        self._ready_timer = threading.Timer(ready_timeout, self._kill_unless,
                                            [lambda: self._armed_once, not_armed])
        self._ready_timer.daemon = True
        self._ready_timer.start()
        self._err_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._err_reader.start()
        threading.Thread(target=self._read_stdout, daemon=True).start()

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, kind: Any, value: Any, traceback: Any) -> None:
        try:
            self.close()
        except RecorderError:
            if kind is None:
                raise

    def wait_ready(self, timeout: Optional[float] = None) -> None:
        """Returns at the first ARMED; raises RecorderError when the session did not start."""
        with self._cond:
            if not self._cond.wait_for(lambda: self._armed_once or self._exited, timeout):
                raise RecorderError("the session was not armed in time", "timeout")
            if not self._armed_once:
                raise self._error or RecorderError("the session has ended", "closed")

    def start(self, output: "str | os.PathLike[str]") -> Recording:
        """Starts a take into output and returns it at once: the take waits until the session
        is idle (armed or released, with no take running), then its START goes out. Its
        wait_ready() raises when the take could not start; stop() or cancel() before its
        START ends it where it waits, with no file."""
        take = Recording(resolve(output), self._finish_timeout, self._format)
        if "\n" in take.path or "\r" in take.path:
            take._fail(RecorderError("a path with a line break cannot be recorded into", "file"))
            return take
        with self._cond:
            if self._exited or self._closing:
                take._fail(RecorderError("the session has ended", "closed"))
                return take
            take._unstarted = lambda: self._drop(take)
            self._queue.append(take)
        self._next()
        return take

    def _drop(self, take: Recording) -> None:
        with self._cond:
            if take in self._queue:
                self._queue.remove(take)

    def _next(self) -> None:
        """Sends the next take's START once the session is idle."""
        with self._cond:
            take = None
            while self._queue and not self._exited and self._state is not None and self._take is None:
                candidate = self._queue.pop(0)
                with candidate._cond:
                    if candidate.ended:
                        continue
                    # From here a STOP or CANCEL waits to go out after the START.
                    candidate._unstarted = None
                take = candidate
                self._take = take
                self._state = None
                self._not_started = None
                break
        if take is None:
            return
        self._send_start(take)

    def _send_start(self, take: Recording) -> None:
        take.pid = self.pid
        self._write("START %s\n" % take.path)

        def send(word: str, final: bool) -> None:
            self._write(word + "\n")
            if final:
                timer = threading.Timer(self._finish_timeout, self._kill_unless,
                                        [lambda: take.ended, take._killed_error()])
                timer.daemon = True
                timer.start()

        take._kill = self._kill
        take._attach(send)
        ready_timer = threading.Timer(self._ready_timeout, self._kill_unless, [
            lambda: take._ready or take.ended,
            RecorderError("the take did not get ready within %g s and the recorder was killed"
                          % self._ready_timeout, "timeout")])
        ready_timer.daemon = True
        ready_timer.start()

    def release(self) -> None:
        """Closes the microphone; returns at RELEASED."""
        self._command_and_wait("RELEASE", "RELEASED")

    def arm(self) -> None:
        """Opens the microphone again; returns at ARMED."""
        self._command_and_wait("ARM", "ARMED")

    def close(self) -> None:
        """Ends the session (a take in progress is kept, as on STOP) and waits for its end;
        a recorder that does not end within the time-out is killed and reported."""
        with self._cond:
            self._closing = True
            queued, self._queue = self._queue, []
        for take in queued:
            take._fail(RecorderError("the session has ended", "closed"))
        self._write("QUIT\n", close=True)
        with self._cond:
            if not self._cond.wait_for(lambda: self._exited, self._finish_timeout):
                self._kill(RecorderError("the session's recorder did not finish within %g s and "
                                         "was killed" % self._finish_timeout, "killed"))
            self._cond.wait_for(lambda: self._exited)
            if self._error is not None:
                raise self._error

    def _end_for_exit(self) -> None:
        try:
            self.close()
        except RecorderError:
            pass

    def _command_and_wait(self, command: str, answer: str) -> None:
        with self._cond:
            count = self._counts[answer]
        self._write(command + "\n")
        with self._cond:
            self._cond.wait_for(lambda: self._exited or self._counts[answer] > count)
            if self._counts[answer] == count:
                raise self._error or RecorderError("the session has ended", "closed")

    def _write(self, text: str, close: bool = False) -> None:
        stdin = self._proc.stdin
        assert stdin is not None
        with self._write_lock:
            if stdin.closed:
                return
            try:
                stdin.write(text.encode("utf-8"))
                stdin.flush()
                if close:
                    stdin.close()
            except OSError:
                pass  # it has ended already; its exit code tells why

    def _fail_unstarted(self) -> None:
        with self._cond:
            take, self._unstarted = self._unstarted, None
        if take is not None:
            take._fail(take_not_started_error(None))

    def _kill_unless(self, done: Callable[[], bool], error: RecorderError) -> None:
        if not done():
            self._kill(error)

    def _kill(self, error: RecorderError) -> None:
        if not self._killed:
            self._killed.append(error)
            self._proc.kill()

    def _read_stderr(self) -> None:
        assert self._proc.stderr is not None
        for raw in self._proc.stderr:
            line = strip_line(raw)
            if line is None:
                continue
            text = line.decode("utf-8", "replace")
            if text.startswith("ERROR "):
                self._error_text.append(text[len("ERROR "):])
            elif text.startswith("WARNING "):
                warning = text[len("WARNING "):]
                unstarted: Optional[Recording] = None
                with self._cond:
                    if warning.startswith("take not started: "):
                        reason = warning[len("take not started: "):]
                        if self._unstarted is not None:
                            unstarted, self._unstarted = self._unstarted, None
                        else:
                            self._not_started = reason
                    take = self._take
                if unstarted is not None:
                    unstarted._fail(take_not_started_error(reason))
                if take is not None:
                    take._warning(warning)

    def _read_stdout(self) -> None:
        assert self._proc.stdout is not None
        for raw in self._proc.stdout:
            line = strip_line(raw)
            if line is not None:
                self._line(*split_line(line))
        self._err_reader.join()
        code = self._proc.wait()
        self._ready_timer.cancel()
        self._proc.stdout.close()
        self._proc.stderr.close()  # type: ignore[union-attr]
        self._write("", close=True)
        self._unguard()
        if self._killed:
            error: Optional[RecorderError] = self._killed[0]
        elif code != 0:
            error = exit_error(code, self._error_text[-1] if self._error_text else None)
        else:
            error = None
        ended = error or RecorderError("the session has ended", "closed")
        with self._cond:
            self._exited = True
            self._error = error
            take, self._take = self._take, None
            queued, self._queue = self._queue, []
            self._cond.notify_all()
        for waiting in ([take] if take is not None else []) + queued:
            waiting._fail(ended)
        self._fail_unstarted()

    def _line(self, word: str, rest: bytes) -> None:
        if word in _TAKE_WORDS:
            with self._cond:
                take = self._take
            if take is not None:
                take._line(word, rest)
                if word in ("STOPPED", "CANCELLED"):
                    with self._cond:
                        self._take = None
            return
        if word not in ("ARMED", "RELEASED"):
            return  # a line that a newer recorder writes and this package does not know
        with self._cond:
            take, self._take = self._take, None
            not_started, self._not_started = self._not_started, None
            if take is not None and not_started is None:
                # ARMED or RELEASED without READY: the take did not start, and its warning on
                # standard error says why. That pipe is read apart from this one, so the
                # warning may come next.
                self._unstarted = take
                timer = threading.Timer(1.0, self._fail_unstarted)
                timer.daemon = True
                timer.start()
        if take is not None and not_started is not None:
            take._fail(take_not_started_error(not_started))
        with self._cond:
            self._state = word
            self._counts[word] += 1
            if word == "ARMED":
                self._armed_once = True
            self._cond.notify_all()
        self._next()


def session(*, executable: str, env: Optional[Mapping[str, str]] = None,
            ready_timeout: float = READY_TIMEOUT, finish_timeout: float = FINISH_TIMEOUT,
            **options: OptionValue) -> Session:
    return Session(executable, env, ready_timeout, finish_timeout, options)


__all__ = ["Session", "session"]
