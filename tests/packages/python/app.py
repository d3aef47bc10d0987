"""What the scratch app does with the installed wheel, one scenario per run:
    python app.py SCENARIO FOLDER
Each prints one JSON line with what it saw; the suite checks that and the files. The
recorder is the package's own, or ORLENDA_RECORDER when the suite names another. Typed
throughout: mypy --strict checks it against the installed package."""

from __future__ import annotations

import json
import os
import sys
import threading
import time
from typing import Any, Dict, List, Optional

import orlenda_recorder
from orlenda_recorder import (Audio, Capabilities, Device, Event, Format, Reason, RecorderError,
                              Recording, Result, Session, Take)


def common() -> Dict[str, Any]:
    executable = os.environ.get("ORLENDA_RECORDER")
    return {"executable": executable} if executable else {}


def report(value: object) -> None:
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def error_of(error: RecorderError) -> Dict[str, object]:
    reason: Reason = error.reason
    return {"name": type(error).__name__, "reason": reason, "exit_code": error.exit_code,
            "signal": error.signal, "line": error.line, "message": str(error)}


def typed(event: Event) -> str:
    """The event's value typed by its kind (mypy narrows the union on the kind)."""
    if event.kind == "level":
        level: float = event.value
        return "%.3f" % level
    if event.kind == "audio":
        return "%d frames from %d at %d Hz" % (len(event.value.data) // 2, event.value.frame, event.value.rate)
    if event.kind == "take":
        account: Take = event.value
        return "%s s" % account.get("seconds")
    if event.kind == "action":
        return "STOP" if event.value == "STOP" else "CANCEL"
    if event.kind == "ready":
        nothing: None = event.value
        return str(nothing)
    if event.kind == "warning":
        text: str = event.value
        return text
    return event.kind


def never_run() -> None:
    """What mypy must refuse: each ignore is needed, or mypy --strict calls it unused."""
    orlenda_recorder.record("take.mp3", format="mp3")  # type: ignore[arg-type]
    orlenda_recorder.record("take.wav", overlay_monitor="third")  # type: ignore[arg-type]
    wrong: Reason = "exploded"  # type: ignore[assignment]
    flac: Format = "flac"
    known: Capabilities = orlenda_recorder.recorder_capabilities()
    kept: Result = orlenda_recorder.record("take.flac", format=flac, device=None).stop()
    seconds: Take = kept.take  # protocol 2 always gives it
    print(wrong, known.options, known.formats, seconds)


def result_of(result: Result) -> Dict[str, object]:
    take: Take = result.take
    return {"path": result.path, "take": dict(take)}


def collect(recording: Recording, into: List[Event]) -> threading.Thread:
    reader = threading.Thread(target=lambda: into.extend(recording.events()), daemon=True)
    reader.start()
    return reader


def devices(folder: str) -> None:
    found: List[Device] = orlenda_recorder.list_devices(**common())
    version, protocol = orlenda_recorder.recorder_version(**common())
    report({"devices": [dict(d) for d in found], "version": {"version": version, "protocol": protocol}})


def stop(folder: str) -> None:
    events: List[Event] = []
    with orlenda_recorder.record(os.path.join(folder, "take.wav"), no_overlay=True, **common()) as take:
        reader = collect(take, events)
        take.wait_ready()
        time.sleep(1.5)
        result = take.stop()
    reader.join(5)
    report({"result": result_of(result),
            "levels": [e.value for e in events if e.kind == "level"],
            "devices": [e.value for e in events if e.kind == "device"],
            "kinds": sorted({e.kind for e in events})})


def cancel(folder: str) -> None:
    take = orlenda_recorder.record(os.path.join(folder, "take.wav"), no_overlay=True, **common())
    take.wait_ready()
    time.sleep(0.5)
    take.cancel()
    report({"cancelled": True, "ended": take.ended})


def session(folder: str) -> None:
    results = []
    s: Session
    with orlenda_recorder.session(no_overlay=True, **common()) as s:
        s.wait_ready()
        for name in ("take-1.wav", "take-2.wav"):
            take = s.start(os.path.join(folder, name))
            take.wait_ready()
            time.sleep(0.7)
            results.append(result_of(take.stop()))
        missing: Optional[Dict[str, object]] = None
        try:
            s.start(os.path.join(folder, "missing", "take-3.wav")).wait_ready()
        except RecorderError as error:
            missing = error_of(error)
        s.release()
        s.arm()
    report({"results": results, "missing": missing})


def stream(folder: str) -> None:
    events: List[Event] = []
    with orlenda_recorder.record(os.path.join(folder, "take.wav"), no_overlay=True, stream=True,
                                 **common()) as take:
        reader = collect(take, events)
        take.wait_ready()
        time.sleep(1.5)
        result = take.stop()
    reader.join(5)
    blocks: List[Audio] = [e.value for e in events if e.kind == "audio"]
    with open(os.path.join(folder, "stream.raw"), "wb") as f:
        f.write(b"".join(block.data for block in blocks))
    report({"result": result_of(result), "frames": [[b.frame, len(b.data) // 2, b.rate] for b in blocks]})


def bad_path(folder: str) -> None:
    take = orlenda_recorder.record(os.path.join(folder, "missing", "take.wav"), no_overlay=True, **common())
    seen: Dict[str, object] = {}
    try:
        take.wait_ready()
    except RecorderError as error:
        seen["ready"] = error_of(error)
    try:
        take.stop()
    except RecorderError as error:
        seen["stop"] = error_of(error)
    report(seen)


def hold(folder: str) -> None:
    take = orlenda_recorder.record(os.path.join(folder, "take.wav"), no_overlay=True, **common())
    take.wait_ready()
    report({"pid": take.pid})
    if sys.argv[3:] == ["exit"]:
        time.sleep(1.0)
        sys.exit(0)
    while True:
        time.sleep(1.0)


def hang(folder: str) -> None:
    given = sys.argv[3] if sys.argv[3:] else "wav"
    format: Format = "flac" if given == "flac" else "opus" if given == "opus" else "wav"
    take = orlenda_recorder.record(os.path.join(folder, "take." + format), finish_timeout=1.0,
                                   format=format, **common())
    take.wait_ready()
    started = time.monotonic()
    try:
        take.stop()
        report({"error": None})
    except RecorderError as error:
        report({"error": error_of(error), "waited": (time.monotonic() - started) * 1000})


def old(folder: str) -> None:
    try:
        orlenda_recorder.record(os.path.join(folder, "take.wav"), **common())
        report({"error": None})
    except RecorderError as error:
        report({"error": error_of(error)})


def session_unstarted(folder: str) -> None:
    """A take stopped before its START went out, one cancelled while it waited behind a
    running one, and start() from the thread that runs a take: each at once."""
    with orlenda_recorder.session(no_overlay=True, **common()) as s:
        early = s.start(os.path.join(folder, "early.wav"))
        time.sleep(0.02)
        started = time.monotonic()
        stopped: Optional[Dict[str, object]] = None
        try:
            early.stop()
        except RecorderError as error:
            stopped = error_of(error)
        stop_ms = (time.monotonic() - started) * 1000
        early_events = list(early.events())
        s.wait_ready()
        running = s.start(os.path.join(folder, "running.wav"))
        running.wait_ready()
        started = time.monotonic()
        queued = s.start(os.path.join(folder, "queued.wav"))
        start_ms = (time.monotonic() - started) * 1000
        queued.cancel()
        cancel_ms = (time.monotonic() - started) * 1000
        queued_events = [e.kind for e in queued.events()]
        time.sleep(0.5)
        kept = running.stop()
        following = s.start(os.path.join(folder, "next.wav"))
        following.wait_ready()
        time.sleep(0.5)
        following.stop()
    report({"stopped": stopped, "stop_ms": stop_ms, "early_events": [e.kind for e in early_events],
            "start_ms": start_ms, "cancel_ms": cancel_ms, "queued_events": queued_events,
            "kept": kept.path})


def options(folder: str) -> None:
    given: Dict[str, Any] = json.loads(sys.argv[3])
    in_session = given.pop("session", False)
    try:
        if in_session:
            orlenda_recorder.session(**given, **common()).close()
        else:
            orlenda_recorder.record(os.path.join(folder, "take.ogg"), **given, **common()).stop()
        report({"error": None, "files": os.listdir(folder)})
    except RecorderError as error:
        report({"error": error_of(error), "files": os.listdir(folder)})


def undeletable(folder: str) -> None:
    take = orlenda_recorder.record(os.path.join(folder, "take.wav"), **common())
    take.wait_ready()
    try:
        take.cancel()
        report({"error": None})
    except RecorderError as error:
        report({"error": error_of(error)})


def late_warning(folder: str) -> None:
    take = orlenda_recorder.record(os.path.join(folder, "take.wav"), **common())
    take.wait_ready()
    take.stop()
    report({"warnings": [typed(e) for e in take.events() if e.kind == "warning"]})


def flood(folder: str) -> None:
    """A streamed take whose events nobody reads keeps a bounded number of them."""
    take = orlenda_recorder.record(os.path.join(folder, "take.wav"), stream=True, **common())
    take.wait_ready()
    time.sleep(1.0)
    take.stop()
    kinds = [e.kind for e in take.events()]
    report({"audio": kinds.count("audio"), "dropped_frames": take.dropped_frames,
            "kinds": sorted(set(kinds))})


def crash(folder: str) -> None:
    take = orlenda_recorder.record(os.path.join(folder, "take.wav"), **common())
    take.wait_ready()
    try:
        take.stop()
        report({"error": None})
    except RecorderError as error:
        report({"error": error_of(error)})


SCENARIOS = {"devices": devices, "stop": stop, "cancel": cancel, "session": session, "stream": stream,
             "bad-path": bad_path, "hold": hold, "hang": hang, "old": old,
             "session-unstarted": session_unstarted, "options": options, "undeletable": undeletable,
             "late-warning": late_warning, "flood": flood, "crash": crash}

if __name__ == "__main__":
    SCENARIOS[sys.argv[1]](sys.argv[2])
