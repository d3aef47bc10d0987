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
from orlenda_recorder import Audio, Device, Event, RecorderError, Recording, Result, Session, Take


def common() -> Dict[str, Any]:
    executable = os.environ.get("ORLENDA_RECORDER")
    return {"executable": executable} if executable else {}


def report(value: object) -> None:
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def error_of(error: RecorderError) -> Dict[str, object]:
    return {"name": type(error).__name__, "reason": error.reason, "exit_code": error.exit_code,
            "line": error.line, "message": str(error)}


def result_of(result: Result) -> Dict[str, object]:
    take: Optional[Take] = result.take
    return {"path": result.path, "take": dict(take) if take is not None else None}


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
    take = orlenda_recorder.record(os.path.join(folder, "take.wav"), finish_timeout=1.0, **common())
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


SCENARIOS = {"devices": devices, "stop": stop, "cancel": cancel, "session": session, "stream": stream,
             "bad-path": bad_path, "hold": hold, "hang": hang, "old": old}

if __name__ == "__main__":
    SCENARIOS[sys.argv[1]](sys.argv[2])
