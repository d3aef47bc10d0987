"""The capture device end to end: the list, the choice by id or name, READY only once audio
flows, a source that delivers nothing, a default that changes mid-take, and a sound server
that goes away and comes back. The test services hold three sources: the default one
(mic.monitor, silent unless a test plays into it), mic2.monitor with a 440 Hz tone playing
and a name that needs JSON escapes, and deaf.monitor, which delivers no frames at all."""

import json
import os
import queue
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
SECOND_NAME = 'Monitor of Zweites Mikrofon "Zoë"'
DEAF_NAME = "Monitor of Stummes Mikrofon"
DEFAULT_NAME = "Monitor of Null Output"
SECOND_TONE = 440
DEFAULT_TONE = 1000
LOST = b"WARNING the microphone stopped delivering audio; waiting for it to return"
NO_AUDIO = b"ERROR capture device delivered no audio"
PINNED_DESCRIPTION = "Zweites"
WINE_DRIVER_KEY = "HKCU\\Software\\Wine\\Drivers\\winepulse.drv"


def list_devices(env=None):
    code, stdout, stderr = harness.run(["--list-devices"], env=env)
    return code, stdout, stderr


def devices():
    """The parsed --list-devices lines of the usual test services."""
    code, stdout, stderr = list_devices()
    if code != 0:
        raise AssertionError("--list-devices: exit %d, %r" % (code, stderr))
    return [json.loads(line.decode("utf-8")) for line in harness.output_lines(stdout)]


def device_named(name):
    for device in devices():
        if device["name"] == name:
            return device
    raise AssertionError("no device named %r" % name)


def device_lines(stdout):
    return [json.loads(line[len(b"DEVICE "):].decode("utf-8"))
            for line in harness.output_lines(stdout) if line.startswith(b"DEVICE ")]


def frequency(samples, rate=16000):
    """Hz, from the zero crossings."""
    crossings = sum(1 for a, b in zip(samples, samples[1:]) if (a < 0) != (b < 0))
    return crossings / 2.0 / (len(samples) / float(rate))


def loud_stretch(samples, threshold=4000):
    """The samples from the first to the last one above threshold, trimmed by 0.1 s each end."""
    loud = [i for i, s in enumerate(samples) if abs(s) > threshold]
    if not loud:
        return samples[:0]
    return samples[loud[0] + 1600:loud[-1] - 1600]


def set_default_source(source):
    """Makes source the system's default capture device, as the build under test sees it:
    PulseAudio's default natively; under Wine, the prefix's own setting (the winecfg value),
    since Wine does not follow PulseAudio's default; None restores the usual one."""
    if harness.ON_WINDOWS:
        if source is None:
            args = ["reg", "delete", WINE_DRIVER_KEY, "/v", "DefaultInput", "/f"]
        else:
            args = ["reg", "add", WINE_DRIVER_KEY, "/v", "DefaultInput", "/d", source, "/f"]
        subprocess.run([harness.WINE] + args, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    else:
        subprocess.run(["pactl", "set-default-source", source or "mic.monitor"], check=True)


class Listing(unittest.TestCase):
    def test_every_source_once_with_distinct_ids_and_one_default(self):
        listed = devices()
        for device in listed:
            self.assertEqual(sorted(device), ["default", "id", "name"], device)
            self.assertIsInstance(device["default"], bool)
        names = [device["name"] for device in listed]
        for name in (DEFAULT_NAME, SECOND_NAME, DEAF_NAME):
            self.assertEqual(names.count(name), 1, names)
        ids = [device["id"] for device in listed]
        self.assertEqual(len(set(ids)), len(ids), ids)
        self.assertEqual([device["default"] for device in listed].count(True), 1, listed)
        if not harness.ON_WINDOWS:
            self.assertEqual(device_named(SECOND_NAME)["id"], "mic2.monitor")
            self.assertTrue(device_named(DEFAULT_NAME)["default"])

    def test_the_ids_stay_the_same_from_run_to_run(self):
        self.assertEqual(devices(), devices())

    def test_without_an_audio_system_the_list_fails_with_exit_4(self):
        code, stdout, stderr = list_devices(env={"PULSE_SERVER": "unix:/nonexistent"})
        self.assertEqual(code, 4)
        self.assertEqual(stdout, b"")
        self.assertRegex(stderr, rb"\AERROR capture devices could not be listed: -[0-9]+"
                         + EOL + rb"\Z")


class Choice(unittest.TestCase):
    def record(self, device, seconds=1.5, tone=None):
        """Records for seconds with --device (None: no option); (stdout, stderr, samples)."""
        out = os.path.join(harness.temp_dir(self), "take.wav")
        if tone:
            player = harness.play_tone_now(seconds + 3, volume=0.5, frequency=tone)
            self.addCleanup(harness.stop_sound, player)
        args = ["--output", harness.program_path(out)]
        if device is not None:
            args += ["--device", device]
        rec = harness.Recorder(args)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        time.sleep(seconds)
        rec.send(b"STOP\n")
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)
        return stdout, stderr, harness.check_complete_wav(out)

    def test_the_device_chosen_by_id_or_by_name_is_the_one_recorded(self):
        second = device_named(SECOND_NAME)
        for how, value in (("by id", second["id"]), ("by name", SECOND_NAME)):
            with self.subTest(how):
                stdout, stderr, samples = self.record(value)
                self.assertEqual(stderr, harness.WARNING + EOL)
                self.assertEqual(device_lines(stdout), [{"id": second["id"], "name": SECOND_NAME}])
                self.assertEqual(harness.output_lines(stdout)[1][:7], b"DEVICE ", "after READY")
                middle = loud_stretch(samples)
                self.assertGreater(len(middle), 8000, "the second source's tone is missing")
                self.assertAlmostEqual(frequency(middle), SECOND_TONE, delta=15)

    def test_an_unknown_device_warns_and_records_the_default(self):
        stdout, stderr, samples = self.record("no such microphone", tone=DEFAULT_TONE)
        self.assertEqual(stderr, b"WARNING capture device not found: no such microphone; "
                         b"recording from the default microphone" + EOL + harness.WARNING + EOL)
        self.assertEqual(len(device_lines(stdout)), 1)
        self.assertNotEqual(device_lines(stdout)[0]["name"], SECOND_NAME)
        middle = loud_stretch(samples)
        self.assertGreater(len(middle), 8000, "the default's tone is missing")
        self.assertAlmostEqual(frequency(middle), DEFAULT_TONE, delta=30)

    def test_the_first_samples_are_in_the_file_when_ready_comes(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)])
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        size = harness.file_size(out)
        rec.send(b"STOP\n")
        rec.finish()
        self.assertGreater(size, 44, "READY came before any audio")

    def test_a_default_that_changes_mid_take_is_followed_and_reported(self):
        second = device_named(SECOND_NAME)
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)])
        self.addCleanup(rec.kill)
        self.addCleanup(set_default_source, None)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        first = json.loads(rec.wait_for(b"DEVICE ").rstrip(EOL)[len(b"DEVICE "):])
        self.assertNotEqual(first["name"], SECOND_NAME)
        time.sleep(0.5)
        set_default_source(second["id"])
        moved = json.loads(rec.wait_for(b"DEVICE ", timeout=10).rstrip(EOL)[len(b"DEVICE "):])
        self.assertEqual(moved, {"id": second["id"], "name": SECOND_NAME})
        size = harness.file_size(out)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > size + 64000))
        rec.send(b"STOP\n")
        code, _, _ = rec.finish()
        self.assertEqual(code, 0)
        samples = harness.check_complete_wav(out)
        after = samples[(size - 44) // 2 + 3200:]
        self.assertGreater(len(after), 16000)
        self.assertAlmostEqual(frequency(after), SECOND_TONE, delta=15)
        self.assertGreater(max(after), 12000, "the new default's tone is missing")


class NoAudio(unittest.TestCase):
    def test_a_source_that_delivers_nothing_is_an_error_without_ready(self):
        deaf = device_named(DEAF_NAME)["id"]
        folder = harness.temp_dir(self)
        # (what the parent sends at once, exit code, stdout, stderr's last line, what it shows)
        cases = [
            (b"", 7, b"", NO_AUDIO, "nothing asked: the error after 5 s"),
            (b"STOP\n", 7, b"", NO_AUDIO, "a stop before any audio: the error within a second"),
            (b"CANCEL\n", 0, b"CANCELLED" + EOL, harness.WARNING, "a cancel: cancelled"),
        ]
        for number, (command, code, stdout, last, why) in enumerate(cases):
            with self.subTest(why):
                out = os.path.join(folder, "take%d.wav" % number)
                rec = harness.Recorder(["--output", harness.program_path(out), "--device", deaf])
                self.addCleanup(rec.kill)
                started = time.monotonic()
                if command:
                    rec.send(command)
                # Standard input stays open: its end would be a stop.
                rec.proc.wait(timeout=20)
                got = rec.finish(timeout=20)
                took = time.monotonic() - started
                self.assertEqual(got[:2], (code, stdout))
                self.assertTrue(got[2].endswith(last + EOL), got[2])
                self.assertFalse(os.path.exists(out), "no audio, so no file")
                if command:
                    self.assertLess(took, 3.5, "the command waited for the whole 5 s")
                else:
                    self.assertGreater(took, 4.5, "gave up before 5 s")


class OwnSoundServer:
    """A PulseAudio server of the test's own, in a runtime folder of its own, which the test
    may kill and start again: a null sink "mic" whose monitor is the default source."""

    def __init__(self, test):
        self.runtime = tempfile.mkdtemp(prefix="orlenda-pulse-")
        os.chmod(self.runtime, 0o700)
        test.addCleanup(shutil.rmtree, self.runtime, True)
        test.addCleanup(self.kill)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.env.pop("PULSE_SERVER", None)
        self.players = []
        test.addCleanup(self.stop_players)

    def start(self):
        subprocess.run(["pulseaudio", "-D", "--exit-idle-time=-1", "-n",
                        "--load=module-null-sink sink_name=mic",
                        "--load=module-native-protocol-unix"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        ok = harness.wait_until(lambda: subprocess.run(["pactl", "info"], env=self.env,
                                                       capture_output=True).returncode == 0)
        if not ok:
            raise AssertionError("the test's own PulseAudio server did not start")
        subprocess.run(["pactl", "set-default-source", "mic.monitor"], env=self.env, check=True)

    def stop_players(self):
        for player in self.players:
            harness.stop_sound(player)

    def signal(self, number):
        """Sends the server a signal; False when it is not running."""
        try:
            with open(os.path.join(self.runtime, "pulse", "pid")) as f:
                os.kill(int(f.read().strip()), number)
        except (OSError, ValueError):
            return False
        return True

    def kill(self):
        if self.signal(signal.SIGKILL):
            time.sleep(0.2)

    def freeze(self):
        """Stops the server's process: it keeps its connections but never answers."""
        self.signal(signal.SIGSTOP)

    def thaw(self):
        self.signal(signal.SIGCONT)

    def pactl(self, *args):
        return subprocess.run(["pactl"] + list(args), env=self.env, capture_output=True,
                              timeout=10)

    def add_sink(self, name):
        """A second null sink: its monitor is another source, which unload_sink takes away."""
        self.pactl("load-module", "module-null-sink", "sink_name=" + name,
                   "sink_properties=device.description=" + PINNED_DESCRIPTION)

    def unload_sink(self, name):
        for line in self.pactl("list", "short", "modules").stdout.decode().splitlines():
            fields = line.split("\t")
            if len(fields) > 2 and fields[1] == "module-null-sink" and \
                    "sink_name=" + name in fields[2]:
                self.pactl("unload-module", fields[0])
                return
        raise AssertionError("no sink %s to unload" % name)

    def play(self, frequency, volume, sink="mic"):
        player = subprocess.Popen(["sox", "-q", "-n", "-t", "pulseaudio", sink, "synth", "60",
                                   "sine", str(frequency), "vol", str(volume)], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.players.append(player)
        return player


class LostDevice(unittest.TestCase):
    def test_a_sound_server_that_restarts_mid_take_is_recorded_on_in_the_same_file(self):
        server = OwnSoundServer(self)
        server.start()
        server.play(DEFAULT_TONE, 0)  # a monitor with no stream delivers nothing
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)], env=server.env)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        rec.wait_for(b"DEVICE ")
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 16000))
        server.stop_players()
        server.kill()
        time.sleep(2.0)
        lost_at = harness.file_size(out)
        server.start()
        server.play(SECOND_TONE, 0.5)
        # Under Wine too: each opening reaches the new server through Wine's own driver.
        back = rec.wait_for(b"DEVICE ", timeout=15)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > lost_at + 64000))
        started = time.monotonic()
        rec.send(b"STOP\n")
        code, _, stderr = rec.finish()
        self.assertLess(time.monotonic() - started, 2.0, "STOP took too long")
        self.assertEqual(code, 0)
        self.assertEqual(stderr.count(LOST + EOL), 1, stderr)
        self.assertRegex(back.rstrip(EOL), harness.DEVICE)
        samples = harness.check_complete_wav(out)
        middle = loud_stretch(samples[(lost_at - 44) // 2:])
        self.assertGreater(len(middle), 16000, "the audio after the restart is missing")
        self.assertAlmostEqual(frequency(middle), SECOND_TONE, delta=15)

    def test_a_sound_server_that_restarts_while_armed_arms_the_session_again(self):
        server = OwnSoundServer(self)
        server.start()
        server.play(DEFAULT_TONE, 0)
        rec = harness.Recorder(["--session", "--no-overlay"], env=server.env)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"ARMED" + EOL)
        server.stop_players()
        server.kill()
        time.sleep(2.5)  # the loss is noticed and reopening is being tried
        server.start()
        server.play(SECOND_TONE, 0.5)
        self.assertEqual(rec.next_line(timeout=15), b"ARMED" + EOL, "armed again, and only that")
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec.send(b"START " + harness.program_path(out).encode() + b"\n")
        self.assertEqual(rec.next_line(), b"READY" + EOL)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 64000))
        rec.send(b"STOP\n")
        rec.wait_for(b"STOPPED ")
        self.assertEqual(rec.next_line(), b"ARMED" + EOL)
        rec.send(b"QUIT\n")
        code, _, stderr = rec.finish()
        self.assertEqual(code, 0)
        self.assertEqual(stderr.count(LOST + EOL), 1, stderr)
        tone = loud_stretch(harness.check_complete_wav(out))
        self.assertGreater(len(tone), 16000, "the take after the restart has no tone")
        self.assertAlmostEqual(frequency(tone), SECOND_TONE, delta=15)

    def test_stop_while_the_server_is_gone_or_frozen_is_honoured_at_once(self):
        # A frozen server (a hung daemon) answers nothing at all: the device's release, and any
        # opening again, would wait on it for ever.
        # Under Wine a frozen server gives STOPPED and a complete file as soon, but a thread
        # still inside Wine's PulseAudio driver faults when the process's end takes the
        # driver down, whichever way the process ends, and the run ends by SIGSEGV instead of
        # its exit status: natively only. A freeze that is over before the end exits 0 there
        # too (FrozenServer).
        for how in ("killed",) + (() if harness.ON_WINDOWS else ("frozen",)):
            with self.subTest(how):
                server = OwnSoundServer(self)
                server.start()
                server.play(DEFAULT_TONE, 0)
                out = os.path.join(harness.temp_dir(self), "take.wav")
                rec = harness.Recorder(["--output", harness.program_path(out)], env=server.env)
                self.addCleanup(rec.kill)
                self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
                self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 16000))
                if how == "killed":
                    server.stop_players()
                    server.kill()
                else:
                    server.freeze()
                time.sleep(2.5)  # the loss is noticed and reopening is being tried
                started = time.monotonic()
                rec.send(b"STOP\n")
                code, stdout, stderr = rec.finish()
                self.assertLess(time.monotonic() - started, 1.5, "STOP took too long")
                self.assertEqual(code, 0)
                self.assertIn(LOST + EOL, stderr)
                self.assertTrue(
                    stdout.endswith(b"STOPPED " + harness.program_path(out).encode() + EOL))
                self.assertGreater(len(harness.check_complete_wav(out)), 8000)


ARMED = b"ARMED" + EOL
NOT_STARTED = b"WARNING take not started: capture device delivered no audio" + EOL


def armed_session(test, server):
    """A session on the test's own server, armed, with a full pre-roll in its ring."""
    rec = harness.Recorder(["--session", "--no-overlay"], env=server.env)
    test.addCleanup(rec.kill)
    test.assertEqual(rec.next_line(timeout=20), ARMED)
    time.sleep(0.6)
    return rec


def lose(server, how):
    """Takes the microphone away: the server killed, or frozen (it keeps its connections and
    never answers)."""
    if how == "killed":
        server.stop_players()
        server.kill()
    else:
        server.freeze()


def bring_back(server, how, tone):
    """The microphone delivers again, with `tone` playing."""
    if how == "killed":
        server.start()
    else:
        server.stop_players()
        server.thaw()
    server.play(tone, 0.5)


def no_line_within(rec, seconds):
    """True when stdout gives no line for `seconds`."""
    try:
        line = rec.next_line(timeout=seconds)
    except queue.Empty:
        return True
    raise AssertionError("unexpected line %r" % line)


def take_of(stdout):
    takes = [line for line in harness.output_lines(stdout) if line.startswith(b"TAKE ")]
    return json.loads(takes[-1][len(b"TAKE "):].decode())


# Frozen only natively: under Wine a thread still inside Wine's PulseAudio driver faults when
# the process's end takes the driver down (LostDevice).
LOSSES = ("killed",) + (() if harness.ON_WINDOWS else ("frozen",))


class SessionLoss(unittest.TestCase):
    """A session whose microphone goes: every line it writes is true of the microphone."""

    @unittest.skipIf(harness.ON_WINDOWS, "Wine's driver faults at the end behind a frozen server")
    def test_a_server_frozen_at_start_holds_up_no_answer(self):
        # (how the take is ended, the final line)
        cases = [
            (b"STOP\n", b"STOPPED "),
            (b"CANCEL\n", b"CANCELLED"),
            ("SIGINT", b"STOPPED "),
            ("end of input", b"STOPPED "),
        ]
        folder = harness.temp_dir(self)
        for number, (end, final) in enumerate(cases):
            with self.subTest(end):
                server = OwnSoundServer(self)
                server.start()
                server.play(DEFAULT_TONE, 0.5)
                rec = armed_session(self, server)
                out = os.path.join(folder, "take%d.wav" % number)
                server.freeze()
                rec.send(b"START " + harness.program_path(out).encode() + b"\n")
                # The pre-roll is less than a second old: the take starts from it.
                self.assertEqual(rec.next_line(), b"READY" + EOL)
                self.assertRegex(rec.next_line(timeout=2).rstrip(EOL), harness.DEVICE)
                time.sleep(2.0)  # the loss is noticed
                started = time.monotonic()
                if end == "SIGINT":
                    rec.proc.send_signal(signal.SIGINT)
                elif end == "end of input":
                    rec.close_stdin()
                else:
                    rec.send(end)
                rec.wait_for(final, timeout=5)
                self.assertLess(time.monotonic() - started, 1.0, "the answer waited on the server")
                if isinstance(end, bytes):
                    self.assertTrue(no_line_within(rec, 0.5), "ARMED with the server frozen")
                    rec.send(b"QUIT\n")
                code, stdout, stderr = rec.finish()
                server.thaw()
                self.assertEqual(code, 0, stderr)
                self.assertEqual(stderr.count(LOST + EOL), 1, stderr)
                if final == b"STOPPED ":
                    self.assertEqual(take_of(stdout)["gaps"], 1, stdout)
                    harness.check_complete_wav(out)
                else:
                    self.assertFalse(os.path.exists(out))

    def test_a_start_into_a_lost_microphone_waits_for_live_audio(self):
        # (how the microphone goes, whether it is back within the wait for audio)
        cases = [(how, back) for how in LOSSES for back in (False, True)]
        folder = harness.temp_dir(self)
        for number, (how, back) in enumerate(cases):
            with self.subTest(how=how, back=back):
                server = OwnSoundServer(self)
                server.start()
                server.play(DEFAULT_TONE, 0.5)
                rec = armed_session(self, server)
                out = os.path.join(folder, "take%d.wav" % number)
                lose(server, how)
                time.sleep(3.0)  # the loss is noticed, and reopening is being tried
                rec.send(b"START " + harness.program_path(out).encode() + b"\n")
                if back:
                    time.sleep(1.0)
                    bring_back(server, how, SECOND_TONE)
                    self.assertEqual(rec.next_line(timeout=8), b"READY" + EOL)
                    self.assertRegex(rec.next_line().rstrip(EOL), harness.DEVICE)
                    self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 32000))
                    rec.send(b"STOP\n")
                    rec.wait_for(b"STOPPED ")
                    self.assertEqual(rec.next_line(), ARMED)
                else:
                    # No READY, no ARMED: the WARNING after 5 s, and the wait goes on.
                    self.assertTrue(no_line_within(rec, 7.0))
                    self.assertFalse(os.path.exists(out), "no audio, so no file")
                    bring_back(server, how, SECOND_TONE)
                    self.assertEqual(rec.next_line(timeout=15), ARMED, "armed once it delivers")
                rec.send(b"QUIT\n")
                code, stdout, stderr = rec.finish()
                self.assertEqual(code, 0, stderr)
                self.assertEqual(stderr.count(NOT_STARTED), 0 if back else 1, stderr)
                if back:
                    take = take_of(stdout)
                    self.assertEqual(take["preroll"], 0, "audio from before the loss is no pre-roll")
                    samples = harness.check_complete_wav(out)
                    self.assertAlmostEqual(frequency(loud_stretch(samples)), SECOND_TONE, delta=15,
                                           msg="the tone from before the loss is in the file")

    def test_armed_only_once_the_microphone_delivers_after_a_take(self):
        folder = harness.temp_dir(self)
        for number, how in enumerate(LOSSES):
            with self.subTest(how):
                server = OwnSoundServer(self)
                server.start()
                server.play(DEFAULT_TONE, 0.5)
                rec = armed_session(self, server)
                out = os.path.join(folder, "take%d.wav" % number)
                rec.send(b"START " + harness.program_path(out).encode() + b"\n")
                self.assertEqual(rec.next_line(), b"READY" + EOL)
                self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 16000))
                lose(server, how)
                time.sleep(2.5)  # the loss is noticed
                rec.send(b"STOP\n")
                rec.wait_for(b"STOPPED ")
                self.assertTrue(no_line_within(rec, 1.5), "ARMED while the microphone is gone")
                bring_back(server, how, SECOND_TONE)
                self.assertEqual(rec.next_line(timeout=15), ARMED, "armed once it delivers again")
                rec.send(b"QUIT\n")
                code, _, stderr = rec.finish()
                self.assertEqual(code, 0, stderr)
                self.assertEqual(stderr.count(LOST + EOL), 1, stderr)
                harness.check_complete_wav(out)


def own_devices(server):
    """--list-devices against the test's own server: {name: id}."""
    code, stdout, stderr = list_devices(env=server.env)
    if code != 0:
        raise AssertionError("--list-devices: exit %d, %r" % (code, stderr))
    listed = [json.loads(line.decode("utf-8")) for line in harness.output_lines(stdout)]
    return {device["name"]: device["id"] for device in listed}


def process_figures(pid):
    """(open descriptors, VmSize in KiB) of a native process."""
    fds = len(os.listdir("/proc/%d/fd" % pid))
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmSize:"):
                return fds, int(line.split()[1])
    raise AssertionError("no VmSize")


class FrozenServer(unittest.TestCase):
    """A sound server that accepts connections and never answers (a hung daemon)."""

    def test_a_server_frozen_before_the_start_is_no_audio_and_leaves_no_file(self):
        folder = harness.temp_dir(self)
        # (what the parent sends at once, why); the program's start-up is in every figure, so
        # a stop is measured against the run that waits the whole time
        cases = [
            (b"", "nothing asked: the same 5 s as a device that delivers nothing"),
            (b"STOP\n", "a stop while the opening waits: within a second more"),
        ]
        took = {}
        for number, (command, why) in enumerate(cases):
            with self.subTest(why):
                server = OwnSoundServer(self)
                server.start()
                server.freeze()
                out = os.path.join(folder, "take%d.wav" % number)
                rec = harness.Recorder(["--output", harness.program_path(out)], env=server.env)
                self.addCleanup(rec.kill)
                started = time.monotonic()
                if command:
                    rec.send(command)
                rec.proc.wait(timeout=20)
                took[command] = time.monotonic() - started
                code, stdout, stderr = rec.finish()
                self.assertEqual((code, stdout), (7, b""), stderr)
                self.assertTrue(stderr.endswith(NO_AUDIO + EOL), stderr)
                self.assertFalse(os.path.exists(out), "no audio, so no file")
                server.thaw()
        self.assertGreater(took[b""], 4.5, "gave up before 5 s")
        self.assertLess(took[b"STOP\n"], took[b""] - 2.5, "the stop waited for the whole 5 s")

    def test_a_freeze_of_3_s_mid_take_is_recorded_past(self):
        server = OwnSoundServer(self)
        server.start()
        server.play(DEFAULT_TONE, 0.5)
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)], env=server.env)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        rec.wait_for(b"DEVICE ")
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 16000))
        server.freeze()
        time.sleep(3.0)  # long enough that the device's release is left behind
        server.thaw()
        back = rec.wait_for(b"DEVICE ", timeout=15)
        thawed_at = harness.file_size(out)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > thawed_at + 32000),
                        "no audio after the server came back")
        rec.send(b"STOP\n")
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)
        self.assertRegex(back.rstrip(EOL), harness.DEVICE)
        self.assertEqual(stderr.count(LOST + EOL), 1, stderr)
        take = [line for line in harness.output_lines(stdout) if line.startswith(b"TAKE ")]
        self.assertEqual(json.loads(take[0][len(b"TAKE "):].decode())["gaps"], 1, take)
        tail = loud_stretch(harness.check_complete_wav(out)[(thawed_at - 44) // 2:])
        self.assertGreater(len(tail), 8000, "the tone after the freeze is missing")
        self.assertAlmostEqual(frequency(tail), DEFAULT_TONE, delta=30)


class PinnedDevice(unittest.TestCase):
    def test_a_named_device_that_goes_is_waited_for_and_never_replaced(self):
        server = OwnSoundServer(self)
        server.start()
        server.play(DEFAULT_TONE, 0.5)  # the default microphone: must never be recorded
        server.add_sink("mic2")
        server.play(SECOND_TONE, 0.5, sink="mic2")
        listed = own_devices(server)
        pinned = [listed.get("Monitor of " + PINNED_DESCRIPTION)]
        self.assertIsNotNone(pinned[0], listed)
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out), "--device", pinned[0]],
                               env=server.env)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        first = json.loads(rec.wait_for(b"DEVICE ").rstrip(EOL)[len(b"DEVICE "):])
        self.assertEqual(first["id"], pinned[0])
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 16000))
        server.unload_sink("mic2")
        time.sleep(3.0)  # lost, and some attempts to open it again
        gone_at = harness.file_size(out)
        time.sleep(1.0)
        self.assertLess(harness.file_size(out) - gone_at, 3200,
                        "another microphone was recorded while the named one was gone")
        server.add_sink("mic2")
        server.play(SECOND_TONE, 0.5, sink="mic2")
        back = json.loads(rec.wait_for(b"DEVICE ", timeout=15).rstrip(EOL)[len(b"DEVICE "):])
        self.assertEqual(back["id"], pinned[0])
        back_at = harness.file_size(out)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > back_at + 32000))
        rec.send(b"STOP\n")
        code, _, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)
        self.assertEqual(stderr.count(LOST + EOL), 1, stderr)
        samples = harness.check_complete_wav(out)
        for name, part in (("before", samples[8000:(gone_at - 44) // 2 - 16000]),
                           ("after", loud_stretch(samples[(back_at - 44) // 2:]))):
            with self.subTest(name):
                self.assertGreater(len(part), 8000)
                self.assertAlmostEqual(frequency(part), SECOND_TONE, delta=15)


@unittest.skipIf(harness.ON_WINDOWS, "the leak is the native PulseAudio back-end's")
class LongOutage(unittest.TestCase):
    def test_open_files_and_memory_stay_flat_while_the_server_is_gone(self):
        server = OwnSoundServer(self)
        server.start()
        server.play(DEFAULT_TONE, 0)
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)], env=server.env)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        self.assertTrue(harness.wait_until(lambda: harness.file_size(out) > 44 + 16000))
        server.stop_players()
        server.kill()
        time.sleep(5.0)  # the loss is noticed and the first attempts are made
        fds, vm = process_figures(rec.proc.pid)
        time.sleep(55.0)  # about a hundred attempts more
        later_fds, later_vm = process_figures(rec.proc.pid)
        rec.send(b"STOP\n")
        code, _, stderr = rec.finish()
        self.assertEqual(code, 0, stderr)
        self.assertLessEqual(later_fds - fds, 2, "descriptors %d -> %d" % (fds, later_fds))
        self.assertLess(later_vm - vm, 32 * 1024, "VmSize %d -> %d KiB" % (vm, later_vm))


if __name__ == "__main__":
    unittest.main()
