"""The Orlenda recorder for Python: the bundled executable for this platform, started
without a console window, read line by line, and never left running.

    with orlenda_recorder.record("take.wav", no_overlay=True) as take:
        take.wait_ready()
        input("Enter stops ")
        path, account = take.stop()
"""

from __future__ import annotations

import json
import os
import platform
import stat
import sys
from typing import Dict, List, Mapping, Optional, Tuple, Union

from . import _command, _recording, _session
from ._command import PROTOCOL, OptionValue
from ._errors import RecorderError, exit_error
from ._platform import executable_for, unsupported_message
from ._recording import FINISH_TIMEOUT, READY_TIMEOUT, Recording, Result
from ._session import Session
from ._types import (ActionEvent, ActionName, Audio, AudioEvent, AutostopEvent, AutostopReason,
                     Capabilities, Device, DeviceEvent, DeviceInUse, Event, EventKind, Format,
                     LevelEvent, OverlayMonitor, PausedEvent, ReadyEvent, Reason, ResumedEvent,
                     SpeechEdge, SpeechEvent, StreamRate, Take, TakeEvent, WarningEvent)
from ._version import __version__

_bundled = executable_for(sys.platform, platform.machine())
if _bundled is None:
    raise ImportError(unsupported_message(sys.platform, platform.machine()))

#: The recorder executable inside this package, for this platform.
EXECUTABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bin", _bundled)

PathLike = Union[str, "os.PathLike[str]"]


def _executable(given: Optional[str]) -> str:
    if given:
        return given
    # An installer that dropped the executable bit (pip keeps it) gets it back where it may.
    try:
        mode = os.stat(EXECUTABLE).st_mode
        if sys.platform != "win32" and not mode & stat.S_IXUSR:
            os.chmod(EXECUTABLE, mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    except OSError:
        pass  # the start itself says what is wrong
    return EXECUTABLE


def list_devices(*, executable: Optional[str] = None, env: Optional[Mapping[str, str]] = None,
                 timeout: float = READY_TIMEOUT) -> List[Device]:
    """The capture devices, one dict per device; exactly one is the default."""
    exe = _executable(executable)
    _command.check_version(exe, env)
    code, out, err = _command.run_to_end(exe, ["--list-devices"], env, timeout)
    if code != 0:
        errors = [line[len("ERROR "):] for line in err if line.startswith("ERROR ")]
        raise exit_error(code, errors[-1] if errors else None)
    devices: List[Device] = []
    for line in out:
        try:
            device = json.loads(line.decode("utf-8"))
        except ValueError:
            continue  # a line that a newer recorder writes and this package does not know
        if isinstance(device, dict) and isinstance(device.get("id"), str):
            devices.append(device)  # type: ignore[arg-type]
    return devices


def _take_options(device: Optional[str], max_seconds: Optional[float],
                  stop_after_silence: Optional[float], overlay_monitor: Optional[OverlayMonitor],
                  no_overlay: bool, title: Optional[str], status: Optional[str],
                  paused_status: Optional[str], stream: bool, stream_rate: Optional[StreamRate],
                  speech_events: bool, format: Optional[Format], bitrate: Optional[int],
                  more: Mapping[str, OptionValue]) -> Dict[str, OptionValue]:
    options: Dict[str, OptionValue] = {
        "device": device, "max_seconds": max_seconds, "stop_after_silence": stop_after_silence,
        "overlay_monitor": overlay_monitor, "no_overlay": no_overlay, "title": title,
        "status": status, "paused_status": paused_status, "stream": stream,
        "stream_rate": stream_rate, "speech_events": speech_events, "format": format,
        "bitrate": bitrate}
    options.update(more)
    return options


def record(output: PathLike, *, executable: Optional[str] = None,
           env: Optional[Mapping[str, str]] = None, ready_timeout: float = READY_TIMEOUT,
           finish_timeout: float = FINISH_TIMEOUT, device: Optional[str] = None,
           max_seconds: Optional[float] = None, stop_after_silence: Optional[float] = None,
           overlay_monitor: Optional[OverlayMonitor] = None, no_overlay: bool = False,
           title: Optional[str] = None, status: Optional[str] = None,
           paused_status: Optional[str] = None, stream: bool = False,
           stream_rate: Optional[StreamRate] = None, speech_events: bool = False,
           format: Optional[Format] = None, bitrate: Optional[int] = None,
           **options: OptionValue) -> Recording:
    """Starts a take into output; the options are the recorder's, in snake case
    (max_seconds=30 is --max-seconds 30, no_overlay=True is --no-overlay); None or False
    leaves one out. An option that a newer recorder adds passes on through **options."""
    return _recording.record(output, executable=_executable(executable), env=env,
                             ready_timeout=ready_timeout, finish_timeout=finish_timeout,
                             **_take_options(device, max_seconds, stop_after_silence,
                                             overlay_monitor, no_overlay, title, status,
                                             paused_status, stream, stream_rate, speech_events,
                                             format, bitrate, options))


def session(*, executable: Optional[str] = None, env: Optional[Mapping[str, str]] = None,
            ready_timeout: float = READY_TIMEOUT, finish_timeout: float = FINISH_TIMEOUT,
            pre_roll: Optional[int] = None, release_after: Optional[float] = None,
            device: Optional[str] = None, max_seconds: Optional[float] = None,
            stop_after_silence: Optional[float] = None,
            overlay_monitor: Optional[OverlayMonitor] = None, no_overlay: bool = False,
            title: Optional[str] = None, status: Optional[str] = None,
            paused_status: Optional[str] = None, stream: bool = False,
            stream_rate: Optional[StreamRate] = None, speech_events: bool = False,
            format: Optional[Format] = None, bitrate: Optional[int] = None,
            **options: OptionValue) -> Session:
    """Starts a session's recorder (--session); the options as for record(), and pre_roll
    (milliseconds) and release_after (seconds)."""
    more: Dict[str, OptionValue] = {"pre_roll": pre_roll, "release_after": release_after}
    more.update(options)
    return _session.session(executable=_executable(executable), env=env,
                            ready_timeout=ready_timeout, finish_timeout=finish_timeout,
                            **_take_options(device, max_seconds, stop_after_silence,
                                            overlay_monitor, no_overlay, title, status,
                                            paused_status, stream, stream_rate, speech_events,
                                            format, bitrate, more))


def recorder_version(*, executable: Optional[str] = None,
                     env: Optional[Mapping[str, str]] = None) -> Tuple[str, int]:
    """The recorder's version and protocol, as it answers --version."""
    return _command.check_version(_executable(executable), env)


def recorder_capabilities(*, executable: Optional[str] = None,
                          env: Optional[Mapping[str, str]] = None) -> Capabilities:
    """What the recorder can do, as its --version says: its options, formats and features
    (for a recorder without those lines, what its version had)."""
    return _command.capabilities(_executable(executable), env)


__all__ = [
    "ActionEvent", "ActionName", "Audio", "AudioEvent", "AutostopEvent", "AutostopReason",
    "Capabilities", "Device", "DeviceEvent", "DeviceInUse", "EXECUTABLE", "Event", "EventKind",
    "Format", "LevelEvent", "OverlayMonitor", "PROTOCOL", "PausedEvent", "ReadyEvent", "Reason",
    "RecorderError", "Recording", "Result", "ResumedEvent", "Session", "SpeechEdge",
    "SpeechEvent", "StreamRate", "Take", "TakeEvent", "WarningEvent", "__version__",
    "list_devices", "record", "recorder_capabilities", "recorder_version", "session",
]
