"""Leaves no recorder behind. Each running recorder is registered here while it runs. When
the interpreter exits, or on SIGTERM, every one is ended as STOP ends it (its file stays)
and waited for, killed after its time-out; SIGTERM then does what it would have done. A
SIGINT is Python's KeyboardInterrupt, which ends a with block and then the interpreter,
and so ends the recorders the same way. The SIGTERM handler is installed only while a
recorder runs, from the main thread, and only over the default one."""

from __future__ import annotations

import atexit
import os
import signal
import threading
from typing import Any, Callable, Set

_running: Set[Callable[[], None]] = set()
_lock = threading.RLock()
_installed = False


def _end_all() -> None:
    with _lock:
        ends = list(_running)
    for end in ends:
        try:
            end()
        except Exception:  # noqa: BLE001 - an app that exits is past caring why one failed
            pass


def _on_sigterm(signum: int, frame: Any) -> None:
    _end_all()
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    os.kill(os.getpid(), signal.SIGTERM)


def _install() -> None:
    global _installed
    if _installed or threading.current_thread() is not threading.main_thread():
        return
    if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
        signal.signal(signal.SIGTERM, _on_sigterm)
        _installed = True


def _uninstall() -> None:
    global _installed
    if _installed and threading.current_thread() is threading.main_thread():
        if signal.getsignal(signal.SIGTERM) is _on_sigterm:
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
        _installed = False


def guard(end: Callable[[], None]) -> Callable[[], None]:
    """Registers end (blocking: ends one recorder and waits for it) until the returned
    function is called."""
    with _lock:
        _running.add(end)
        _install()

    def release() -> None:
        with _lock:
            _running.discard(end)
            if not _running:
                _uninstall()
    return release


atexit.register(_end_all)
