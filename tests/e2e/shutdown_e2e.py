"""A take always ends: STOP gives the final file and STOPPED within a second whatever the audio
system does (its server killed, the source removed, a device stop that never returns), and the
device is always released before the file is closed."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EOL = harness.EOL
FINAL_WITHIN = 1.0  # seconds from STOP to the final line, as the README promises


class OwnPulseServer:
    """A PulseAudio server of the test's own, with a null sink "mic" whose monitor is the default
    source and a silent stream playing into it: a test may kill it or take its source away
    without touching the server that every other test records from."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="orlenda-pulse-")
        os.chmod(self.runtime, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.env.pop("PULSE_SERVER", None)
        self.start_server()
        self.pactl("set-default-source", "mic.monitor")
        self.pactl("set-default-sink", "mic")
        self.silence = subprocess.Popen(
            ["sox", "-q", "-n", "-t", "pulseaudio", "mic", "synth", "600", "sine", "1000",
             "vol", "0"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start_server(self):
        subprocess.run(["pulseaudio", "-D", "--exit-idle-time=-1", "-n",
                        "--load=module-null-sink sink_name=mic",
                        "--load=module-native-protocol-unix"],
                       env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=30)
        if not harness.wait_until(lambda: self.pactl("info").returncode == 0, 10):
            raise AssertionError("the test's own PulseAudio server did not start")

    def pactl(self, *args):
        return subprocess.run(["pactl"] + list(args), env=self.env, capture_output=True,
                              timeout=10)

    def pid(self):
        with open(os.path.join(self.runtime, "pulse", "pid")) as f:
            return int(f.read().strip())

    def kill(self):
        os.kill(self.pid(), signal.SIGKILL)

    def start_frozen(self):
        """A new server in the same place, stopped as soon as it answers: it accepts
        connections and never answers them."""
        old = self.pid()
        harness.wait_until(lambda: not os.path.exists("/proc/%d" % old), 5)
        self.start_server()
        os.kill(self.pid(), signal.SIGSTOP)

    def unload_source(self):
        for line in self.pactl("list", "short", "modules").stdout.decode().splitlines():
            fields = line.split("\t")
            if len(fields) > 1 and fields[1] == "module-null-sink":
                self.pactl("unload-module", fields[0])
                return
        raise AssertionError("no null sink to unload")

    def close(self):
        harness.stop_sound(self.silence)
        try:
            os.kill(self.pid(), signal.SIGCONT)
            os.kill(self.pid(), signal.SIGKILL)
        except (OSError, ValueError):
            pass
        shutil.rmtree(self.runtime, ignore_errors=True)


def stop_and_time(test, rec, out):
    """Sends STOP; returns the seconds until the final line, after checking that it is STOPPED,
    that the run exits 0 and that the file is complete."""
    start = time.monotonic()
    rec.send(b"STOP\n")
    line = rec.wait_for(b"STOPPED", timeout=10)
    took = time.monotonic() - start
    test.assertEqual(line, b"STOPPED " + harness.program_path(out).encode() + EOL)
    code, _, _ = rec.finish()
    test.assertEqual(code, 0)
    harness.check_complete_wav(out)
    return took


class AudioSystemGone(unittest.TestCase):
    def test_stop_ends_the_take_whatever_the_audio_system_does(self):
        # (why, the fault, the recorder's arguments before the path, native only)
        cases = [
            ("the audio server killed", "kill", None, True),
            ("the source removed", "unload", None, True),
            ("a device stop that never returns", None, "--hang-stop", False),
        ]
        folder = harness.temp_dir(self)
        for why, fault, option, native_only in cases:
            if native_only and harness.ON_WINDOWS:
                continue
            with self.subTest(why):
                out = os.path.join(folder, "take-%s.wav" % (fault or "hang"))
                env = None
                if fault:
                    server = OwnPulseServer()
                    self.addCleanup(server.close)
                    env = {"XDG_RUNTIME_DIR": server.runtime}
                exe = harness.FAULT_EXE if option else None
                args = ([option] if option else []) + ["--output", harness.program_path(out)]
                rec = harness.Recorder(args, exe=exe, env=env)
                self.addCleanup(rec.kill)
                self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
                self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 3200))
                if fault == "kill":
                    server.kill()
                elif fault == "unload":
                    server.unload_source()
                time.sleep(0.3)
                took = stop_and_time(self, rec, out)
                self.assertLess(took, FINAL_WITHIN, "STOPPED %.2f s after STOP" % took)


class FrozenReopen(unittest.TestCase):
    def test_stop_while_an_opening_waits_on_a_frozen_server(self):
        server = OwnPulseServer()
        self.addCleanup(server.close)
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)],
                               env={"XDG_RUNTIME_DIR": server.runtime})
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 3200))
        harness.stop_sound(server.silence)
        server.kill()
        server.start_frozen()  # the next opening connects and waits for an answer
        time.sleep(2.0)
        start = time.monotonic()
        rec.send(b"STOP\n")
        line = rec.wait_for(b"STOPPED", timeout=10)
        took = time.monotonic() - start
        self.assertEqual(line, b"STOPPED " + harness.program_path(out).encode() + EOL)
        self.assertLess(took, FINAL_WITHIN, "STOPPED %.2f s after STOP" % took)
        code, _, _ = rec.finish()
        harness.check_complete_wav(out)
        # Under Wine the opening's thread is still inside Wine's PulseAudio driver, which
        # faults when the process's end takes the driver down: SIGSEGV after the final line.
        if not harness.ON_WINDOWS:
            self.assertEqual(code, 0)


class HungReopen(unittest.TestCase):
    def test_stop_while_a_reopened_device_never_starts(self):
        # The server comes back, the device opens on it, and its start never returns: what a
        # server that stops answering between the two does. The start may not hold up STOP.
        server = OwnPulseServer()
        self.addCleanup(server.close)
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--hang-start", "1", "--output", harness.program_path(out)],
                               exe=harness.FAULT_EXE, env={"XDG_RUNTIME_DIR": server.runtime})
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 3200))
        harness.stop_sound(server.silence)
        old = server.pid()
        server.kill()
        harness.wait_until(lambda: not os.path.exists("/proc/%d" % old), 5)
        server.start_server()
        time.sleep(3.0)  # the loss after 1 s, then an opening every half second
        took = stop_and_time(self, rec, out)
        self.assertLess(took, FINAL_WITHIN, "STOPPED %.2f s after STOP" % took)
        self.assertIn(b"a device start that never returns", rec.stderr)


class ReleaseOrder(unittest.TestCase):
    def test_no_block_is_written_after_the_file_is_closed(self):
        # A back-end that calls back every millisecond, so that a callback is nearly always
        # running when STOP comes: closing the file before the device would let one write
        # into the encoder's freed memory, which the sanitizer build reports.
        folder = harness.temp_dir(self)
        for run in range(50):
            out = os.path.join(folder, "take-%d.wav" % run)
            rec = harness.Recorder(["--fast-capture", "--output", harness.program_path(out)],
                                   exe=harness.FAULT_EXE)
            self.addCleanup(rec.kill)
            self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
            self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 320, 5))
            rec.send(b"STOP\n")
            code, stdout, _ = rec.finish()  # raises on a sanitizer's report
            self.assertEqual(code, 0, "run %d" % run)
            self.assertTrue(stdout.endswith(b"STOPPED " + harness.program_path(out).encode()
                                            + EOL), "run %d" % run)
            harness.check_complete_wav(out)


if __name__ == "__main__":
    unittest.main()
