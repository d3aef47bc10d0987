"""The native build's X11 overlay where X differs from Windows: the window's properties, its
place in a window manager's work area, staying above managed windows, displays that cannot be
used, and displays that die, freeze or drop the overlay mid-recording.

The shared display (DISPLAY, from scripts/test-env.sh) serves the window manager tests; a
display that a test kills or freezes is an Xvfb of the test's own.
"""

import ctypes
import os
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from overlay_e2e import (geometry, overlay_windows, start_helper,  # noqa: E402
                         window_manager_running, xdotool)
from overlay_screenshot_e2e import BACKGROUND, CANCEL, CONFIRM, screenshot  # noqa: E402


class OwnDisplay:
    """An Xvfb of the test's own on a free display number, ended when the test ends."""

    def __init__(self, test, width=1280, height=720, auth=None):
        read_end, write_end = os.pipe()
        # -noreset: RandR's monitors set by xrandr would go when xrandr disconnects.
        args = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
                "-nolisten", "tcp", "-noreset"] + (["-auth", auth] if auth else [])
        self.proc = subprocess.Popen(args, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        test.addCleanup(self.end)
        with os.fdopen(read_end, "rb") as numbers:
            number = numbers.readline().strip()  # written once the server accepts connections
        test.assertTrue(number, "Xvfb did not start")
        self.name = ":" + number.decode()
        self.env = dict(os.environ, DISPLAY=self.name)

    def end(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGCONT)
            self.proc.kill()
        self.proc.wait()

    def xdotool(self, *args):
        done = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True,
                              env=self.env, timeout=20)
        return done.stdout.decode().strip()

    def overlay_window(self):
        """The id of the window titled "Orlenda" on this display, or ""."""
        return self.xdotool("search", "--name", "^Orlenda$")

    def run(self, *args):
        return subprocess.run(list(args), capture_output=True, env=self.env, timeout=20)

    def overlay_geometry(self):
        """(x, y) of the overlay's window on this display, or None."""
        window = self.overlay_window()
        if not window:
            return None
        fields = dict(line.split("=", 1) for line in
                      self.xdotool("getwindowgeometry", "--shell", window).splitlines())
        return int(fields["X"]), int(fields["Y"])

    def pixel(self, x, y):
        """The colour of one pixel of the screen."""
        shot = self.run("import", "-window", "root", "-depth", "8", "-crop", "1x1+%d+%d" % (x, y),
                        "ppm:-").stdout
        return tuple(shot[-3:])


def start_recorder(test, display_name=None):
    """A recorder on the given display (the shared one when None), once READY; (recorder, path)."""
    path = os.path.join(harness.temp_dir(test), "take.wav")
    env = {"DISPLAY": display_name} if display_name else None
    rec = harness.Recorder(["--output", path], display=True, env=env)
    test.addCleanup(rec.kill)
    test.assertEqual(rec.next_line(timeout=20), b"READY\n")
    return rec, path


def stop_promptly(test, rec, path, why):
    """Sends STOP and checks that the run ends at once and completely."""
    sent = time.monotonic()
    rec.send(b"STOP\n")
    code, stdout, stderr = rec.finish(timeout=10)
    test.assertLess(time.monotonic() - sent, 3.0, why + ": STOP took that long")
    test.assertEqual(code, 0, why)
    test.assertEqual(harness.output_lines(stdout)[-1], b"STOPPED " + path.encode(), why)
    test.assertEqual(stderr, b"", why + ": nothing of Xlib's own on standard error")
    return harness.check_complete_wav(path)


def xprop(*args):
    return subprocess.run(["xprop"] + list(args), capture_output=True, timeout=20).stdout.decode()


def send_close_request(window):
    """Closes the window as a window manager's close button does: a WM_DELETE_WINDOW message
    when the window lists that protocol in WM_PROTOCOLS, otherwise the client is killed."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XGetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                    ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                    ctypes.POINTER(ctypes.c_int)]
    x11.XKillClient.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFree.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("could not open the display to send the close request")
    delete_window = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    listed = ctypes.POINTER(ctypes.c_ulong)()
    count = ctypes.c_int(0)
    protocols = []
    if x11.XGetWMProtocols(display, int(window), ctypes.byref(listed), ctypes.byref(count)):
        protocols = [listed[i] for i in range(count.value)]
        x11.XFree(listed)
    if delete_window in protocols:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window)
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = delete_window
        x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    else:
        x11.XKillClient(display, int(window))
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


def write_xauthority(path):
    """An authority file with one random cookie, which no client of the tests holds."""
    def field(data):
        return struct.pack(">H", len(data)) + data

    entry = (struct.pack(">H", 256) + field(socket.gethostname().encode()) + field(b"0") +
             field(b"MIT-MAGIC-COOKIE-1") + field(os.urandom(16)))
    with open(path, "wb") as f:
        f.write(entry)


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display")
class Window(unittest.TestCase):
    def test_names_class_and_hints(self):
        rec, path = start_recorder(self)
        self.assertTrue(harness.wait_until(lambda: len(overlay_windows()) == 1, timeout=10))
        window = overlay_windows()[0]
        props = xprop("-id", window)
        for expected in ['WM_NAME(STRING) = "Orlenda"',
                         '_NET_WM_NAME(UTF8_STRING) = "Orlenda"',
                         'WM_CLASS(STRING) = "OrlendaRecordingOverlay", "OrlendaRecordingOverlay"',
                         "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NOTIFICATION",
                         "Client accepts input or input focus: False"]:
            self.assertIn(expected, props)
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True,
                              timeout=20).stdout.decode()
        self.assertIn("Override Redirect State: yes", info,
                      "no window manager manages it, so none can give it the focus")
        stop_promptly(self, rec, path, "a plain run")

    def test_a_close_request_finishes_the_take_as_stop_does(self):
        # A window manager's close button, xkill's polite cousin: standard input stays open.
        rec, path = start_recorder(self)
        self.assertTrue(harness.wait_until(lambda: len(overlay_windows()) == 1, timeout=10))
        self.assertTrue(harness.wait_until(lambda: harness.file_size(path) > 44 + 3200))
        send_close_request(overlay_windows()[0])
        self.assertEqual(rec.proc.wait(timeout=10), 0)
        _, stdout, stderr = rec.finish(timeout=10)
        self.assertEqual(harness.output_lines(stdout)[-1], b"STOPPED " + path.encode())
        self.assertEqual(stderr, b"")
        self.assertGreater(len(harness.check_complete_wav(path)), 1600)


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display")
class WindowManager(unittest.TestCase):
    """Under openbox, which publishes the work area of each of its desktops."""

    def start_openbox(self):
        start_helper(self, ["openbox"])
        self.assertTrue(harness.wait_until(window_manager_running, timeout=10),
                        "openbox did not start")

    def start_client(self, title, geometry_spec):
        start_helper(self, ["xmessage", "-title", title, "-geometry", geometry_spec, title])
        pattern = "^%s$" % title
        self.assertTrue(harness.wait_until(
            lambda: xdotool("search", "--name", pattern, check=False) != "", timeout=10))
        return xdotool("search", "--name", pattern).split()[0]

    def placed_at(self):
        rec, path = start_recorder(self)
        self.assertTrue(harness.wait_until(lambda: len(overlay_windows()) == 1, timeout=10))
        place = geometry(overlay_windows()[0])
        stop_promptly(self, rec, path, "under openbox")
        return place

    def test_sits_in_the_current_desktops_work_area_beside_a_panels_strut(self):
        self.start_openbox()
        # The panel lives on the first desktop: a server whose current desktop an earlier run
        # left on another would put it there, where its strut is not the current work area's.
        xdotool("set_desktop", 0)
        self.addCleanup(xdotool, "set_desktop", 0)
        self.assertTrue(harness.wait_until(
            lambda: xprop("-root", "_NET_CURRENT_DESKTOP").strip().endswith("= 0"), timeout=10))
        panel = self.start_client("orlenda-panel", "300x40+0+1040")
        # Reserves 100 columns on the right and 40 rows at the bottom, on the first desktop
        # only, where the panel lives.
        subprocess.run(["xprop", "-id", panel, "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                        "_NET_WM_STRUT_PARTIAL", "0,100,0,40,0,0,0,1079,0,0,0,1919"],
                       check=True, timeout=20)
        self.assertTrue(harness.wait_until(
            lambda: "= 0, 0, 1820, 1040," in xprop("-root", "_NET_WORKAREA"), timeout=10),
            xprop("-root", "_NET_WORKAREA"))
        self.assertEqual(self.placed_at(), (1820 - 558, 1040 - 168, 540, 150),
                         "18 pixels from the strut's edges")
        xdotool("set_desktop", 1)
        self.assertTrue(harness.wait_until(
            lambda: xprop("-root", "_NET_CURRENT_DESKTOP").strip().endswith("= 1"), timeout=10))
        self.assertEqual(self.placed_at(), (1920 - 558, 1080 - 168, 540, 150),
                         "the second desktop's work area has no strut")
        xdotool("set_desktop", 0)

    def test_stays_above_an_activated_window_that_covers_it(self):
        self.start_openbox()
        rec, path = start_recorder(self)
        self.assertTrue(harness.wait_until(lambda: len(overlay_windows()) == 1, timeout=10))
        # Over the whole overlay on the 1920 x 1080 screen, then activated and raised.
        cover = self.start_client("orlenda-cover", "800x400+1200+750")
        xdotool("windowactivate", "--sync", cover)
        xdotool("windowraise", cover)
        self.assertEqual(xdotool("getactivewindow"), cover)
        time.sleep(0.3)
        shot = screenshot()
        for why, point, colour in [("the top-left corner", (0, 0), BACKGROUND),
                                   ("the confirm button", (450, 32), CONFIRM),
                                   ("the cancel button", (531, 117), CANCEL),
                                   ("the bottom-right corner", (539, 149), BACKGROUND)]:
            self.assertEqual(shot.at(*point), colour, why + " shows above the active window")
        stop_promptly(self, rec, path, "covered")


class UnusableDisplay(unittest.TestCase):
    def test_the_warning_comes_before_ready_and_the_recording_runs(self):
        auth = os.path.join(harness.temp_dir(self), "Xauthority")
        write_xauthority(auth)
        refusing = OwnDisplay(self, auth=auth)
        cases = [
            ("no DISPLAY", None),
            ("an empty DISPLAY", ""),
            ("no server on that display", ":9987"),
            ("not a display name", "not-a-display"),
            ("a server that refuses the connection", refusing.name),
        ]
        for why, display in cases:
            env = dict(os.environ, XAUTHORITY=os.path.join(harness.temp_dir(self), "none"))
            env.pop("DISPLAY", None)
            if display is not None:
                env["DISPLAY"] = display
            path = os.path.join(harness.temp_dir(self), "take.wav")
            done = subprocess.run([harness.EXE, "--output", path], input=b"STOP\n",
                                  capture_output=True, env=env, timeout=30)
            self.assertEqual(done.returncode, 0, why)
            self.assertEqual(done.stderr, harness.WARNING + b"\n", why + ": only the warning")
            lines = harness.output_lines(done.stdout)
            self.assertEqual((lines[0], lines[-1]), (b"READY", b"STOPPED " + path.encode()), why)
            harness.check_complete_wav(path)


    def test_a_server_that_never_answers_holds_up_neither_ready_nor_stop(self):
        # It accepts the connection and reads nothing: a hung remote display, a stuck Xwayland.
        display = OwnDisplay(self)
        display.proc.send_signal(signal.SIGSTOP)
        path = os.path.join(harness.temp_dir(self), "take.wav")
        started = time.monotonic()
        rec = harness.Recorder(["--output", path], display=True, env={"DISPLAY": display.name})
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY\n")
        self.assertLess(time.monotonic() - started, 2.0, "READY within two seconds")
        self.assertTrue(harness.wait_until(lambda: harness.file_size(path) > 44 + 3200))
        samples = stop_promptly_with_warning(self, rec, path)
        self.assertGreater(len(samples), 1600)


def stop_promptly_with_warning(test, rec, path):
    sent = time.monotonic()
    rec.send(b"STOP\n")
    code, stdout, stderr = rec.finish(timeout=10)
    test.assertLess(time.monotonic() - sent, 3.0, "STOP took that long")
    test.assertEqual(code, 0)
    test.assertEqual(harness.output_lines(stdout)[-1], b"STOPPED " + path.encode())
    test.assertEqual(stderr, harness.WARNING + b"\n", "the overlay's warning alone")
    return harness.check_complete_wav(path)


class NoWindowManager(unittest.TestCase):
    """On an Xvfb of the test's own, where nothing restacks or places the windows."""

    def test_stays_above_a_window_mapped_later_over_it(self):
        display = OwnDisplay(self)
        rec, path = start_recorder(self, display.name)
        self.assertTrue(harness.wait_until(lambda: display.overlay_geometry() == (722, 552),
                                           timeout=10), display.overlay_geometry())
        cover = subprocess.Popen(["xmessage", "-geometry", "900x400+300+300", "over the overlay"],
                                 env=display.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (cover.kill(), cover.wait()))
        self.assertTrue(harness.wait_until(
            lambda: display.xdotool("search", "--name", "^xmessage$") != "", timeout=10))
        # The confirm button's colour at its place: the overlay shows above the cover.
        self.assertTrue(harness.wait_until(lambda: display.pixel(722 + 460, 552 + 40) == CONFIRM,
                                           timeout=5), display.pixel(722 + 460, 552 + 40))
        self.assertEqual(display.pixel(722 + 2, 552 + 2), BACKGROUND)
        stop_promptly(self, rec, path, "covered")


class Monitors(unittest.TestCase):
    """RandR monitor layouts on an Xvfb of the test's own: a 3286 x 1080 screen split into a
    1920 x 1080 monitor on the left and a 1366 x 768 one on its right."""

    def two_monitors(self, primary):
        display = OwnDisplay(self, width=3286, height=1080)
        star = {"left": ("*", ""), "right": ("", "*"), None: ("", "")}[primary]
        # The left monitor takes the screen's output, or a third, whole-screen one remains.
        for args in (["--setmonitor", star[0] + "LEFT", "1920/508x1080/286+0+0", "screen"],
                     ["--setmonitor", star[1] + "RIGHT", "1366/361x768/203+1920+0", "none"]):
            done = display.run("xrandr", *args)
            self.assertEqual(done.returncode, 0, done.stderr)
        listed = display.run("xrandr", "--listmonitors").stdout.decode()
        self.assertIn("Monitors: 2", listed)
        return display

    def placed_at(self, display, args=(), pointer=(100, 100)):
        display.xdotool("mousemove", *pointer)
        path = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", path] + list(args), display=True,
                               env={"DISPLAY": display.name})
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY\n")
        self.assertTrue(harness.wait_until(lambda: display.overlay_geometry() is not None,
                                           timeout=10))
        place = display.overlay_geometry()
        stop_promptly(self, rec, path, "on two monitors")
        return place

    def test_sits_in_the_corner_of_the_primary_monitor_or_the_one_under_the_pointer(self):
        left_corner, right_corner = (1920 - 558, 1080 - 168), (3286 - 558, 768 - 168)
        cases = [
            ("the right monitor is the primary", "right", (), (100, 100), right_corner),
            ("the left monitor is the primary", "left", (), (2000, 100), left_corner),
            ("no primary: the first listed", None, (), (2000, 100), left_corner),
            ("the pointer on the right monitor", "left", ("--overlay-monitor", "cursor"),
             (2000, 100), right_corner),
            ("the pointer on the left monitor", "right", ("--overlay-monitor", "cursor"),
             (100, 100), left_corner),
            ("at the pointer by choice, the primary by default", "left",
             ("--overlay-monitor", "primary"), (2000, 100), left_corner),
        ]
        for why, primary, args, pointer, corner in cases:
            display = self.two_monitors(primary)
            self.assertEqual(self.placed_at(display, args, pointer), corner, why)
            display.end()

    def test_a_screen_made_smaller_or_a_new_work_area_places_the_overlay_again(self):
        def shrink(display):
            # Xvfb's one output cannot follow, and xrandr says so; the screen shrinks all the
            # same.
            display.run("xrandr", "--fb", "1280x720")
            self.assertEqual(display.xdotool("getdisplaygeometry"), "1280 720")

        def new_work_area(display):
            # As a window manager publishes it when a panel appears.
            done = display.run("xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set",
                               "_NET_WORKAREA", "0,0,1820,1040")
            self.assertEqual(done.returncode, 0, done.stderr)

        cases = [("the screen made smaller", shrink, (1280 - 558, 720 - 168)),
                 ("a new work area", new_work_area, (1820 - 558, 1040 - 168))]
        for why, change, corner in cases:
            display = OwnDisplay(self, width=1920, height=1080)
            rec, path = start_recorder(self, display.name)
            self.assertTrue(harness.wait_until(lambda: display.overlay_geometry() == (1362, 912),
                                               timeout=10), display.overlay_geometry())
            change(display)
            self.assertTrue(harness.wait_until(lambda: display.overlay_geometry() == corner,
                                               timeout=5), (why, display.overlay_geometry()))
            stop_promptly(self, rec, path, why)
            display.end()


class SessionTakes(unittest.TestCase):
    """Each take of a session opens the display anew, where a connection often gets the memory,
    and so the address, of the one the previous take closed: nothing of that one may remain."""

    def test_every_take_shows_the_overlay_and_its_buttons_answer(self):
        display = OwnDisplay(self)
        folder = harness.temp_dir(self)
        rec = harness.Recorder(["--session"], display=True, env={"DISPLAY": display.name})
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"ARMED\n")
        corner = (1280 - 558, 720 - 168)
        for take in range(8):
            why = "take %d" % (take + 1)
            path = os.path.join(folder, "take%d.wav" % take)
            rec.send(b"START " + path.encode() + b"\n")
            self.assertEqual(rec.next_line(), b"READY\n", why)
            self.assertTrue(rec.next_line().startswith(b"DEVICE "), why)
            self.assertTrue(harness.wait_until(lambda: display.overlay_geometry() == corner,
                                               timeout=10), why + ": no overlay")
            # Confirm and cancel by turns, each at its button's middle.
            button, action = ((corner[0] + 460, corner[1] + 75), b"ACTION STOP\n") \
                if take % 2 == 0 else ((corner[0] + 514, corner[1] + 75), b"ACTION CANCEL\n")
            display.xdotool("mousemove", "--sync", button[0], button[1], "click", 1)
            self.assertEqual(rec.wait_for(b"ACTION"), action, why)
            rec.send(b"STOP\n")
            rec.wait_for(b"TAKE ")
            self.assertEqual(rec.next_line(), b"STOPPED " + path.encode() + b"\n", why)
            self.assertEqual(rec.next_line(), b"ARMED\n", why)
            self.assertTrue(harness.wait_until(lambda: display.overlay_window() == ""), why)
        rec.send(b"QUIT\n")
        code, _, stderr = rec.finish()
        self.assertEqual(code, 0)
        self.assertEqual(stderr, b"", "no take without its overlay")


class LostDisplay(unittest.TestCase):
    """The overlay goes while recording; the recording does not."""

    def test_the_recording_outlives_its_overlay(self):
        cases = [
            ("the server is killed", lambda d: d.proc.kill()),
            ("another client kills the overlay's connection",
             lambda d: d.xdotool("windowkill", d.overlay_window())),
            ("another client destroys the window",
             lambda d: d.xdotool("windowclose", d.overlay_window())),
        ]
        for why, lose in cases:
            display = OwnDisplay(self)
            rec, path = start_recorder(self, display.name)
            self.assertTrue(harness.wait_until(lambda: display.overlay_window() != "",
                                               timeout=10), why)
            lose(display)
            lost_at = harness.file_size(path)
            time.sleep(1.0)  # twenty ticks, each of which pumps and repaints
            self.assertIsNone(rec.proc.poll(), why + ": the recorder ended")
            # At 32000 bytes a second, with room for the blocks still on their way.
            self.assertGreater(harness.file_size(path) - lost_at, 16000,
                               why + ": recorded on after the loss")
            stop_promptly(self, rec, path, why)

    def test_a_frozen_server_holds_up_neither_the_ticks_nor_the_end(self):
        display = OwnDisplay(self)
        rec, path = start_recorder(self, display.name)
        self.assertTrue(harness.wait_until(lambda: display.overlay_window() != "", timeout=10))
        display.proc.send_signal(signal.SIGSTOP)
        frozen_at = harness.file_size(path)
        # Long enough for the repaints to fill the connection many times over.
        time.sleep(4.0)
        self.assertGreater(harness.file_size(path) - frozen_at, 2 * 32000, "recorded all along")
        stop_promptly(self, rec, path, "with the server stopped")


if __name__ == "__main__":
    unittest.main()
