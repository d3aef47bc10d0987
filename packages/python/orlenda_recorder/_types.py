"""The shapes of what the recorder reports."""

from __future__ import annotations

from typing import Any, List, NamedTuple, Optional, TypedDict


class Device(TypedDict):
    """A capture device, as --list-devices gives it. Store the id; show the name."""
    id: str
    name: str
    default: bool


class DeviceInUse(TypedDict):
    """The device that records: both empty when the system cannot say."""
    id: str
    name: str


class Take(TypedDict, total=False):
    """The account of a take, about what is in the file (preroll only in a session,
    streamDropped only with stream=True)."""
    seconds: float
    peak: float
    clipped: int
    silent: bool
    gaps: int
    speech: Optional[List[float]]
    paused: float
    preroll: float
    streamDropped: int


class Audio(NamedTuple):
    """A block of the take's audio (with stream=True): s16le mono PCM, the index of its
    first frame in the take, and its rate."""
    data: bytes
    frame: int
    rate: int


class Event(NamedTuple):
    """One event of a take: its kind and its value (None for ready, paused and resumed)."""
    kind: str
    value: Any
