"""The shapes of what the recorder reports."""

from __future__ import annotations

from typing import Dict, List, Literal, NamedTuple, Optional, TypedDict, Union

#: The file's format (format=).
Format = Literal["wav", "flac", "opus"]
#: Why a start or a take failed (RecorderError.reason).
Reason = Literal["no-path", "invalid-option", "file", "device", "start", "commands", "no-audio",
                 "disk", "output", "crashed", "spawn", "timeout", "killed", "version",
                 "cancelled", "closed"]
ActionName = Literal["STOP", "CANCEL"]
AutostopReason = Literal["max-seconds", "silence"]
OverlayMonitor = Literal["primary", "cursor"]
StreamRate = Literal[16000, 24000]
EventKind = Literal["ready", "level", "device", "action", "paused", "resumed", "speech", "audio",
                    "warning", "autostop", "take"]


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


#: Where speech begins ({"start": S}) or ends ({"end": S}).
SpeechEdge = Dict[str, float]


class ReadyEvent(NamedTuple):
    kind: Literal["ready"]
    value: None


class LevelEvent(NamedTuple):
    kind: Literal["level"]
    value: float


class DeviceEvent(NamedTuple):
    kind: Literal["device"]
    value: DeviceInUse


class ActionEvent(NamedTuple):
    kind: Literal["action"]
    value: ActionName


class PausedEvent(NamedTuple):
    kind: Literal["paused"]
    value: None


class ResumedEvent(NamedTuple):
    kind: Literal["resumed"]
    value: None


class SpeechEvent(NamedTuple):
    kind: Literal["speech"]
    value: SpeechEdge


class AudioEvent(NamedTuple):
    kind: Literal["audio"]
    value: Audio


class WarningEvent(NamedTuple):
    kind: Literal["warning"]
    value: str


class AutostopEvent(NamedTuple):
    kind: Literal["autostop"]
    value: AutostopReason


class TakeEvent(NamedTuple):
    kind: Literal["take"]
    value: Take


#: One event of a take: (kind, value), the value's type given by the kind
#: (`if event.kind == "level": event.value` is a float).
Event = Union[ReadyEvent, LevelEvent, DeviceEvent, ActionEvent, PausedEvent, ResumedEvent,
              SpeechEvent, AudioEvent, WarningEvent, AutostopEvent, TakeEvent]


class Capabilities(NamedTuple):
    """What --version says: the version and protocol, every option the recorder accepts
    (as the command line spells it), its formats and its features ("session", "stream").
    For a recorder whose --version has no capability lines, what its version had."""
    version: str
    protocol: int
    options: List[str]
    formats: List[str]
    features: List[str]
