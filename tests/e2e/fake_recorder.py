#!/usr/bin/env python3
"""Stands in for the recorder where a test needs an answer that the real one never gives
on its own: an overlay click with no display, or no answer at all.

    fake_recorder.py --output PATH
    fake_recorder.py --version

FAKE_SCRIPT (environment) says what it writes after READY and one LEVEL line:
  "ACTION STOP" / "ACTION CANCEL"  that action line, then it answers the first command
                                    as the recorder does (STOPPED PATH or CANCELLED);
  "hang"                            nothing more: it never answers and must be killed;
  "protocol 1"                      it answers --version as a recorder of protocol 1 does.
Every line it reads goes to the file FAKE_LOG, one line each, as soon as it is read.
"""

import os
import sys
import time


def main():
    if "--version" in sys.argv:
        if os.environ.get("FAKE_SCRIPT") == "protocol 1":
            # A recorder of the original protocol knows no --version: it asks for a path.
            sys.stderr.write("ERROR missing --output path\n")
            sys.exit(2)
        print("orlenda-recorder 0.0.0 protocol 2")
        return
    path = sys.argv[sys.argv.index("--output") + 1]
    script = os.environ["FAKE_SCRIPT"]
    log = open(os.environ["FAKE_LOG"], "a", buffering=1)
    with open(path, "wb"):
        pass
    sys.stdout.write("READY\nLEVEL 0.250\n")
    if script.startswith("ACTION "):
        sys.stdout.write(script + "\n")
    sys.stdout.flush()
    for line in sys.stdin:
        log.write(line)
        if script == "hang":
            continue
        if line == "CANCEL\n":
            os.remove(path)
            print("CANCELLED", flush=True)
            return
        if line == "STOP\n":
            print("STOPPED " + path, flush=True)
            return
    if script == "hang":
        time.sleep(120)


if __name__ == "__main__":
    main()
