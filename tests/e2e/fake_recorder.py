#!/usr/bin/env python3
"""Stands in for the recorder where a test needs an answer that the real one never gives
on its own: an overlay click with no display, no answer at all, an older version.

    fake_recorder.py --output PATH [options]
    fake_recorder.py --version

FAKE_SCRIPT (environment) says what it writes after READY and one LEVEL line:
  "ACTION STOP" / "ACTION CANCEL"  that action line, then it answers the first command
                                    as the recorder does (STOPPED PATH or CANCELLED);
  "hang"                            nothing more: it never answers and must be killed;
  "protocol 1"                      it answers --version as a recorder of protocol 1 does;
  "undeletable"                     CANCEL leaves the file, with the recorder's deletion
                                    WARNING before CANCELLED;
  "late warning"                    STOP gets STOPPED, then a WARNING a moment later;
  "flood N"                         N AUDIO lines of 1600 frames at once;
  "crash"                           the first command ends it by SIGSEGV.
FAKE_VERSION (environment) replaces its whole --version answer (lines separated by "|");
without it, it answers as a recorder of 0.4.0 does, capability lines included.
Every line it reads goes to the file FAKE_LOG, one line each, as soon as it is read.
"""

import base64
import os
import signal
import sys
import time

OPTIONS = ("--output --protocol --format --bitrate --device --list-devices --max-seconds "
           "--stop-after-silence --overlay-monitor --no-overlay --title --status --paused-status "
           "--stream --stream-rate --speech-events --session --pre-roll --release-after --version "
           "--help")


def main():
    script = os.environ.get("FAKE_SCRIPT", "")
    if "--version" in sys.argv:
        if script == "protocol 1":
            # A recorder of the original protocol knows no --version: it asks for a path.
            sys.stderr.write("ERROR missing --output path\n")
            sys.exit(2)
        answer = os.environ.get("FAKE_VERSION")
        if answer is None:
            answer = ("orlenda-recorder 0.4.0 protocol 2|options %s|formats wav flac opus|"
                      "features session stream" % OPTIONS)
        print("\n".join(answer.split("|")))
        return
    path = sys.argv[sys.argv.index("--output") + 1]
    log = open(os.environ.get("FAKE_LOG", os.devnull), "a", buffering=1)
    with open(path, "wb"):
        pass
    sys.stdout.write("READY\nLEVEL 0.250\n")
    if script.startswith("ACTION "):
        sys.stdout.write(script + "\n")
    if script.startswith("flood "):
        data = base64.b64encode(bytes(3200)).decode()
        for block in range(int(script.split()[1])):
            sys.stdout.write('AUDIO {"frame": %d, "rate": 16000, "data": "%s"}\n' % (block * 1600, data))
    sys.stdout.flush()
    for line in sys.stdin:
        log.write(line)
        if script == "hang":
            continue
        if script == "crash":
            os.kill(os.getpid(), signal.SIGSEGV)
        if line == "CANCEL\n":
            if script == "undeletable":
                sys.stderr.write("WARNING the recording could not be deleted: 13\n")
                sys.stderr.flush()
            else:
                os.remove(path)
            print("CANCELLED", flush=True)
            return
        if line == "STOP\n":
            if "--protocol" in sys.argv:
                print('TAKE {"seconds": 0.1, "peak": 0.25, "clipped": 0, "silent": false, "gaps": 0, '
                      '"speech": null, "paused": 0}', flush=True)
            print("STOPPED " + path, flush=True)
            if script == "late warning":
                time.sleep(0.3)
                sys.stderr.write("WARNING writing the recording failed; the file keeps the audio "
                                 "written before the failure\n")
                sys.stderr.flush()
            return
    if script == "hang":
        time.sleep(120)


if __name__ == "__main__":
    main()
