"""The overlay window end to end on an Xvfb display, driven with xdotool: the Windows build
under Wine, or the native build's X11 overlay. Where the window sits, which clicks report an
action, that an action never ends the recording by itself, and that clicking the overlay leaves
the keyboard focus where it was.

Clicks reach the window in its client coordinates: a client point is clicked at the window's
origin plus that point. Points are given for the overlay at 96 DPI; on a scaled display
(ORLENDA_DPI) each is clicked at its scaled place, where the scaled layout puts it.
"""

import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

EOL = harness.EOL
scaled = harness.scaled
TITLE_PATTERN = "^Orlenda$"
WIDTH, HEIGHT = scaled(540), scaled(150)
CONFIRM = (460, 75)  # client points well inside each button
CANCEL = (514, 75)
WAVEFORM = (200, 75)
# Long enough for a dozen ticks, each of which pumps the window's messages: a click that was
# going to report has done so by then.
SETTLE = 0.6


def xdotool(*args, check=True):
    done = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True,
                          timeout=20)
    if check and done.returncode != 0:
        raise AssertionError("xdotool %s failed: %r" % (" ".join(map(str, args)), done.stderr))
    return done.stdout.decode().strip()


def overlay_windows():
    """The X windows titled exactly "Orlenda" (none: an empty list)."""
    return xdotool("search", "--name", TITLE_PATTERN, check=False).split()


def geometry(window):
    """(x, y, width, height) of an X window on the screen."""
    fields = dict(line.split("=", 1)
                  for line in xdotool("getwindowgeometry", "--shell", window).splitlines())
    return int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"])


def screen_size():
    width, height = xdotool("getdisplaygeometry").split()
    return int(width), int(height)


def focus_state():
    """(active window, focused window) as xdotool reports them; "none" where it finds none, as
    when the focus went to a window that the window manager does not manage."""
    state = []
    for query in ("getactivewindow", "getwindowfocus"):
        done = subprocess.run(["xdotool", query], capture_output=True, timeout=20)
        state.append(done.stdout.decode().strip() if done.returncode == 0 else "none")
    return tuple(state)


def window_manager_running():
    """Whether the window that the root window names as the window manager's exists: a manager
    that was killed leaves the name of a window that is gone."""
    root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                          timeout=20).stdout.split()
    if b"#" not in root:
        return False
    check = subprocess.run(["xprop", "-id", root[-1], "_NET_WM_NAME"], capture_output=True,
                           timeout=20)
    return check.returncode == 0 and b"=" in check.stdout


def start_helper(test, args):
    """Starts a helper program on the display, ended when the test ends."""
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def end():
        proc.terminate()  # lets openbox clear its properties on the root window
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()

    test.addCleanup(end)
    return proc


def action_lines(stdout):
    return [line for line in harness.output_lines(stdout) if line.startswith(b"ACTION")]


class Live:
    """One recorder with its overlay on the display."""

    def __init__(self, test, args=(), title_pattern=TITLE_PATTERN):
        self.test = test
        self.path = os.path.join(harness.temp_dir(test), "take.wav")
        self.rec = harness.Recorder(["--output", harness.program_path(self.path)] + list(args),
                                    display=True)
        test.addCleanup(self.rec.kill)
        test.assertEqual(self.rec.next_line(timeout=20), b"READY" + EOL)

        def windows():
            return xdotool("search", "--name", title_pattern, check=False).split()

        found = harness.wait_until(lambda: len(windows()) == 1, timeout=10)
        test.assertTrue(found, "one window titled %s, not %r" % (title_pattern, windows()))
        self.window = windows()[0]
        self.left, self.top, _, _ = geometry(self.window)

    def screen_point(self, point):
        return self.left + scaled(point[0]), self.top + scaled(point[1])

    def click(self, point):
        x, y = self.screen_point(point)
        xdotool("mousemove", "--sync", x, y, "click", 1)

    def drag(self, press, release):
        """Presses the left button at one client point and releases it at another."""
        x, y = self.screen_point(press)
        xdotool("mousemove", "--sync", x, y, "mousedown", 1)
        x, y = self.screen_point(release)
        xdotool("mousemove", "--sync", x, y, "mouseup", 1)

    def stop(self, command=b"STOP\n"):
        """Sends the command; returns (exit code, stdout, stderr) once the recorder has ended."""
        self.rec.send(command)
        return self.rec.finish()

    def still_recording(self):
        return self.rec.proc.poll() is None and overlay_windows() == [self.window]

    def press_and_release(self, point, button):
        x, y = self.screen_point(point)
        xdotool("mousemove", "--sync", x, y, "mousedown", button, "mouseup", button)


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display")
class OverlayWindow(unittest.TestCase):
    def test_window_sits_18_pixels_from_the_bottom_right_corner_while_recording(self):
        live = Live(self)
        self.assertEqual(xdotool("getwindowname", live.window), "Orlenda")
        screen_width, screen_height = screen_size()
        self.assertEqual(geometry(live.window),
                         (screen_width - scaled(558), screen_height - scaled(168), WIDTH, HEIGHT),
                         "placed from a %dx%d screen, the work area without a window manager; "
                         "under Wine a 1024x768 desktop means the Wine server's first program had "
                         "no display" % (screen_width, screen_height))
        code, stdout, stderr = live.stop()
        self.assertEqual(code, 0)
        self.assertEqual(stderr, b"", "the overlay was created, so no warning")
        self.assertEqual(overlay_windows(), [], "the window is destroyed at the end")

    def test_at_the_pointer_on_a_single_monitor_it_sits_in_the_same_corner(self):
        # Under Wine even a RandR layout of two monitors is one monitor of the screen's size.
        xdotool("mousemove", 100, 100)
        live = Live(self, ["--overlay-monitor", "cursor"])
        screen_width, screen_height = screen_size()
        self.assertEqual(geometry(live.window),
                         (screen_width - scaled(558), screen_height - scaled(168), WIDTH, HEIGHT))
        code, _, stderr = live.stop()
        self.assertEqual((code, stderr), (0, b""))

    def test_confirm_reports_stop_once_and_the_parent_ends_the_recording(self):
        live = Live(self)
        live.click(CONFIRM)
        self.assertEqual(live.rec.wait_for(b"ACTION"), b"ACTION STOP" + EOL)
        live.click(CONFIRM)
        live.click(CANCEL)
        live.click((487, 119))
        time.sleep(SETTLE)
        self.assertTrue(live.still_recording(), "an action only asks the parent")
        code, stdout, stderr = live.stop()
        self.assertEqual(code, 0)
        self.assertEqual(action_lines(stdout), [b"ACTION STOP"])
        lines = harness.output_lines(stdout)
        self.assertEqual(lines[0], b"READY")
        self.assertEqual(lines[-1], b"STOPPED " + harness.program_path(live.path).encode())
        self.assertEqual(stderr, b"")
        samples = harness.check_complete_wav(live.path)
        self.assertGreater(len(samples), 16000 * SETTLE, "recorded on after the action")

    def test_only_the_buttons_react_and_cancel_reports_cancel(self):
        live = Live(self)
        misses = [
            ((488, 60), "confirm's right edge, the gap's first column"),
            ((493, 60), "the gap's last column, left of cancel"),
            ((534, 60), "cancel's right edge, the margin"),
            ((539, 149), "the window's last pixel"),
            ((460, 29), "the strip above confirm"),
            ((460, 120), "the strip below confirm"),
            ((514, 29), "the strip above cancel"),
            ((514, 120), "the strip below cancel"),
            ((447, 75), "one column left of confirm"),
            (WAVEFORM, "the waveform"),
            ((20, 20), "the labels' corner"),
        ]
        for point, _ in misses:
            live.click(point)
        # Messages are handled in order: had any miss reported, its line would come first and
        # the cancel below would be ignored.
        live.click((494, 30))
        self.assertEqual(live.rec.wait_for(b"ACTION"), b"ACTION CANCEL" + EOL, misses)
        time.sleep(SETTLE)
        self.assertTrue(live.still_recording())
        code, stdout, stderr = live.stop(b"CANCEL\n")
        self.assertEqual(code, 0)
        self.assertEqual(action_lines(stdout), [b"ACTION CANCEL"])
        self.assertEqual(harness.output_lines(stdout)[-1], b"CANCELLED")
        self.assertFalse(os.path.exists(live.path))

    def test_buttons_other_than_the_left_one_report_nothing(self):
        live = Live(self)
        rows = [(button, point) for button in (2, 3, 4, 5) for point in (CONFIRM, CANCEL)]
        for button, point in rows:  # middle, right, a wheel notch up and down
            live.press_and_release(point, button)
        time.sleep(SETTLE)
        self.assertTrue(live.still_recording())
        code, stdout, _ = live.stop()
        self.assertEqual(code, 0)
        self.assertEqual(action_lines(stdout), [], rows)

    def test_the_release_alone_decides(self):
        live = Live(self)
        live.drag(CONFIRM, WAVEFORM)
        # Released off the window: on Windows, with no capture, the release goes to whatever
        # lies there; under X the press's implicit grab brings it back with a point outside.
        live.drag(CANCEL, (514, -40))
        live.drag(CONFIRM, (-100, 75))
        live.drag(WAVEFORM, (514, 119))
        self.assertEqual(live.rec.wait_for(b"ACTION"), b"ACTION CANCEL" + EOL,
                         "the drags off the buttons reported nothing; the one onto cancel did")
        code, stdout, _ = live.stop()
        self.assertEqual(code, 0)
        self.assertEqual(action_lines(stdout), [b"ACTION CANCEL"])


def deaf_source():
    """The id of the test services' source that delivers nothing while its sink is suspended."""
    code, stdout, stderr = harness.run(["--list-devices"])
    if code != 0:
        raise AssertionError("--list-devices: exit %d, %r" % (code, stderr))
    for line in harness.output_lines(stdout):
        device = json.loads(line.decode("utf-8"))
        if device["name"] == "Monitor of Stummes Mikrofon":
            return device["id"]
    raise AssertionError("no deaf source among %r" % stdout)


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display")
class BeforeReady(unittest.TestCase):
    def click_before_ready(self, audio):
        """Records from the deaf source, clicks confirm while the recorder waits for its first
        audio, then plays into it when `audio`; returns (exit code, stdout, stderr)."""
        path = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(path), "--device",
                                deaf_source()], display=True)
        self.addCleanup(rec.kill)
        self.assertTrue(harness.wait_until(lambda: len(overlay_windows()) == 1, timeout=10),
                        "the overlay shows while the recorder waits for audio")
        left, top, _, _ = geometry(overlay_windows()[0])
        xdotool("mousemove", 0, 0)  # a move with --sync to where the pointer is never ends
        xdotool("mousemove", "--sync", left + scaled(CONFIRM[0]), top + scaled(CONFIRM[1]),
                "click", 1)
        time.sleep(SETTLE)
        if not audio:
            rec.proc.wait(timeout=20)  # the 5 s without audio; standard input stays open
            return rec.finish()
        subprocess.run(["pactl", "suspend-sink", "deaf", "0"], check=True)
        self.addCleanup(subprocess.run, ["pactl", "suspend-sink", "deaf", "1"], check=True)
        tone = subprocess.Popen(["sox", "-q", "-n", "-t", "pulseaudio", "deaf", "synth", "10",
                                 "sine", "440", "vol", "0.5"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(harness.stop_sound, tone)
        line = rec.next_line(timeout=20)
        if line is not None:
            rec.send(b"STOP\n")
        result = rec.finish()
        harness.stop_sound(tone)
        subprocess.run(["pactl", "suspend-sink", "deaf", "1"], check=True)
        return result

    def test_a_click_before_ready_is_written_after_it_or_not_at_all(self):
        code, stdout, _ = self.click_before_ready(audio=False)
        self.assertEqual((code, stdout), (7, b""), "READY never came, and no line before it")
        for attempt in range(3):
            code, stdout, stderr = self.click_before_ready(audio=True)
            if code != 7:  # not a machine so slow that the 5 s for the first audio ran out
                break
        self.assertEqual(code, 0, stderr)
        lines = harness.output_lines(stdout)
        self.assertEqual(lines[0], b"READY")
        self.assertRegex(lines[1], harness.DEVICE)
        self.assertEqual(lines[2], b"ACTION STOP", "the held click, once READY is out")
        self.assertEqual(action_lines(stdout), [b"ACTION STOP"])


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display")
class Focus(unittest.TestCase):
    """With a window manager, as on a desktop: without one, X focus never follows a click and a
    window that takes the focus would go unnoticed."""

    def start(self, args):
        return start_helper(self, args)

    def test_clicking_the_overlay_leaves_the_active_window_and_focus_alone(self):
        self.start(["openbox"])
        self.assertTrue(harness.wait_until(window_manager_running, timeout=10),
                        "openbox did not start")
        self.start(["xmessage", "-title", "orlenda-focus-holder", "-geometry", "+100+100",
                    "the focus stays here"])
        self.assertTrue(harness.wait_until(
            lambda: xdotool("search", "--name", "^orlenda-focus-holder$", check=False) != "",
            timeout=10))
        holder = xdotool("search", "--name", "^orlenda-focus-holder$").split()[0]
        xdotool("windowactivate", "--sync", holder)
        before = focus_state()
        self.assertEqual(before[0], holder)

        live = Live(self)
        self.assertEqual(focus_state(), before,
                         "showing the overlay took the focus")
        live.click(WAVEFORM)
        time.sleep(SETTLE)
        self.assertEqual(focus_state(), before,
                         "a click beside the buttons took the focus")
        live.click(CONFIRM)
        self.assertEqual(live.rec.wait_for(b"ACTION"), b"ACTION STOP" + EOL)
        time.sleep(SETTLE)
        self.assertEqual(focus_state(), before,
                         "a click on a button took the focus")
        code, _, _ = live.stop()
        self.assertEqual(code, 0)


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display")
class Options(unittest.TestCase):
    def test_no_overlay_shows_no_window_and_writes_no_warning(self):
        path = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(path), "--no-overlay"],
                               display=True)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + EOL)
        time.sleep(1.0)  # a window would be there by now
        self.assertEqual(overlay_windows(), [])
        rec.send(b"STOP\n")
        code, stdout, stderr = rec.finish()
        self.assertEqual(code, 0)
        self.assertEqual(stderr, b"", "no overlay asked for, so no warning")
        self.assertEqual(harness.output_lines(stdout)[-1],
                         b"STOPPED " + harness.program_path(path).encode())

    def test_long_title_and_status_are_cut_inside_their_labels_and_title_the_window(self):
        from overlay_screenshot_e2e import screenshot  # noqa: E402
        title = "Diktierhilfe f\u00fcr \u00c4rztinnen und \u00c4rzte \u2013 \u00dcberl\u00e4nge"
        status = "\u0417\u0430\u043f\u0438\u0441 \u0442\u0440\u0438\u0432\u0430\u0454 \u2014 \u0433\u043e\u0432\u043e\u0440\u0456\u0442\u044c"
        shots = {}
        for name, args, pattern in [
                ("default", [], TITLE_PATTERN),
                ("long", ["--title", title, "--status", status], "^Diktierhilfe")]:
            live = Live(self, args, pattern)
            if name == "long":
                self.assertEqual(xdotool("getwindowname", live.window), title)
            time.sleep(SETTLE)  # painted, and the silent waveform flat
            shots[name] = screenshot()
            code, _, stderr = live.stop()
            self.assertEqual((code, stderr), (0, b""))
        long_shot, default = shots["long"], shots["default"]
        shots["long"].save("overlay-long-texts" + ("" if harness.DPI == 96 else
                                                   "-dpi%d" % harness.DPI))
        # Right of the labels: the gap before the waveform and the buttons' columns.
        outside = [(x, y) for x in list(range(scaled(98), scaled(104))) +
                   list(range(scaled(440), WIDTH)) for y in range(HEIGHT)]
        changed = [p for p in outside if long_shot.at(*p) != default.at(*p)]
        self.assertEqual(changed[:5], [], "nothing spills out of the labels")
        for why, top, bottom in [("the title", 34, 56), ("the status", 58, 84)]:
            inked = [(x, y) for x in range(scaled(14), scaled(98))
                     for y in range(scaled(top), scaled(bottom))
                     if long_shot.at(x, y) != long_shot.at(0, 0)]
            last = max(x for x, _ in inked)
            self.assertGreater(last, scaled(84), why + " runs to the end of its label")
            # An ellipsis ends it: the last columns hold a dot on the baseline, no letter cut
            # in two.
            rows = [y for x, y in inked if x >= last - scaled(1)]
            self.assertLessEqual(max(rows) - min(rows), scaled(4), why + " ends in dots")


class NoDisplay(unittest.TestCase):
    def test_without_a_display_the_warning_comes_first_and_the_run_is_the_same(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        code, both = harness.run_merged(["--output", harness.program_path(out)],
                                        stdin=b"STOP\n")
        self.assertEqual(code, 0)
        lines = harness.output_lines(both)
        self.assertEqual(lines[:2], [harness.WARNING, b"READY"])
        self.assertEqual(lines[-1], b"STOPPED " + harness.program_path(out).encode())
        harness.check_complete_wav(out)


if __name__ == "__main__":
    unittest.main()
