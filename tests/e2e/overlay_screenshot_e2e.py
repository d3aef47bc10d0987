"""The live overlay on a screen: screenshots of its colours, and of the waveform while a tone
plays and after.

Runs on an Xvfb display with no window manager, the Windows build under Wine or the native
build's X11 overlay, with the tone played into the null sink that the default capture device
records. Both builds are held to the same pixels. The screenshots are kept in
ORLENDA_ARTEFACTS, the native build's with the prefix "linux-". On a
scaled display (ORLENDA_DPI) every place is the scaled one and the colours are the same.
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

scaled = harness.scaled
# Where the overlay belongs on a 1920 x 1080 screen whose work area is the whole screen.
LEFT, TOP = 1920 - scaled(558), 1080 - scaled(168)
WIDTH, HEIGHT = scaled(540), scaled(150)
MID_Y = HEIGHT // 2
# The envelope's half-height at full level: its margins scale, and the halving truncates.
AMPLITUDE = {96: 58, 144: 86}[harness.DPI]
# Files of a scaled display are kept apart from the 96-DPI ones.
SUFFIX = "" if harness.DPI == 96 else "-dpi%d" % harness.DPI
BACKGROUND = (21, 24, 26)
OUTER_LAYER = (166, 235, 238)
CONFIRM = (38, 125, 68)
CONFIRM_ANSWERED = (70, 70, 70)
CANCEL = (92, 92, 92)
CENTRE_LINE = (48, 58, 61)
CONVERT = "/usr/bin/convert-im6.q16"  # ImageMagick's own; /usr/local/bin/convert is not


def parse_ppm(data):
    """(width, height, pixel bytes) of a binary 8-bit PPM (P6)."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise AssertionError("not an 8-bit binary PPM: %r" % fields)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise AssertionError("PPM holds %d pixel bytes" % len(pixels))
    return width, height, pixels


class Overlay:
    """The overlay's 540 x 150 pixels, cut out of a screenshot of the whole screen."""

    def __init__(self, screen):
        width, _, pixels = parse_ppm(screen)
        rows = []
        for y in range(TOP, TOP + HEIGHT):
            start = (y * width + LEFT) * 3
            rows.append(pixels[start:start + WIDTH * 3])
        self.pixels = b"".join(rows)

    def at(self, x, y):
        i = (y * WIDTH + x) * 3
        return tuple(self.pixels[i:i + 3])

    def save(self, name):
        """Writes the overlay as name.ppm and name.png into the artefacts folder."""
        prefix = "" if harness.ON_WINDOWS else "linux-"
        base = os.path.join(harness.ARTEFACTS, prefix + name)
        with open(base + ".ppm", "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + self.pixels)
        subprocess.run([CONVERT, base + ".ppm", base + ".png"], check=True)
        return base + ".png"


def screenshot():
    screen = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                            capture_output=True, check=True, timeout=20).stdout
    return Overlay(screen)


def window_geometry():
    """Where the X server has the overlay's window, for a failure message."""
    found = subprocess.run(["xdotool", "search", "--name", "^Orlenda$", "getwindowgeometry"],
                           capture_output=True, timeout=10)
    return found.stdout.decode(errors="replace").strip() or "not found"


def columns(first, last):
    """The columns from first to last (96-DPI places) in steps of 5, at their scaled places."""
    return [scaled(x) for x in range(first, last, 5)]


# Columns between the first point (104) and the last (434) that no stroke lies on.
BAND_COLUMNS = columns(106, 434)


def full_height(shot, columns=BAND_COLUMNS):
    """The outer outline lies AMPLITUDE pixels above and below the centre line in every
    column."""
    return all(shot.at(x, MID_Y - AMPLITUDE) == OUTER_LAYER
               and shot.at(x, MID_Y + AMPLITUDE) == OUTER_LAYER for x in columns)


def nearly_full_height(shot, columns):
    """The outer outline lies about AMPLITUDE pixels above and below the centre line in every
    column.
    The loudest entry of the history sets the scale, and a 1 kHz tone's block peaks vary by
    about 2 % with the phase of the sampling: an entry a little below the loudest gets 57."""
    def outline_near(x, sign):
        return any(shot.at(x, MID_Y + sign * r) == OUTER_LAYER
                   for r in range(AMPLITUDE - 2, AMPLITUDE + 2))
    return all(outline_near(x, -1) and outline_near(x, 1) for x in columns)


def flat_at(shot, x):
    """Nothing drawn in column x away from the centre line (x at its 96-DPI place)."""
    return all(shot.at(scaled(x), y) == BACKGROUND
               for y in list(range(scaled(10), MID_Y - 2)) + list(range(MID_Y + 2, scaled(140))))


def in_place(shot):
    """The silent overlay is on the screen where it belongs."""
    return (shot.at(0, 0) == BACKGROUND and shot.at(WIDTH - 1, HEIGHT - 1) == BACKGROUND
            and flat_at(shot, 300))


# The buttons and the space around them, clear of the glyphs: (why, left, top, right, bottom,
# colour) at 96 DPI, right and bottom outside; checked at their scaled places.
BUTTON_REGIONS = [
    ("confirm above its glyph", 448, 30, 488, 50, CONFIRM),
    ("cancel above its glyph", 494, 30, 534, 50, CANCEL),
    ("confirm below its glyph", 448, 100, 488, 120, CONFIRM),
    ("cancel below its glyph", 494, 100, 534, 120, CANCEL),
    ("the gap between the buttons", 488, 30, 494, 120, BACKGROUND),
    ("the strip above the buttons", 440, 0, 540, 30, BACKGROUND),
    ("the strip below the buttons", 440, 120, 540, 150, BACKGROUND),
    ("the margin right of cancel", 534, 0, 540, 150, BACKGROUND),
]


def region_differs(shot, left, top, right, bottom, colour):
    """The first pixel of the scaled region that is not colour, or None."""
    for y in range(scaled(top), scaled(bottom)):
        for x in range(scaled(left), scaled(right)):
            if shot.at(x, y) != colour:
                return (x, y), shot.at(x, y)
    return None


# Regions of the silent overlay that no text and no stroke reach, as (why, left, top, right,
# bottom, colour), right and bottom outside. The glyphs sit around the buttons' centres (rows
# about 60 to 90), so the buttons' top and bottom 20 rows and their outer columns show the
# plain button colour.
SILENT_REGIONS = [
    ("top-left corner", 0, 0, 10, 10, BACKGROUND),
    ("top-right corner", 530, 0, 540, 10, BACKGROUND),
    ("bottom-left corner", 0, 140, 10, 150, BACKGROUND),
    ("bottom-right corner", 530, 140, 540, 150, BACKGROUND),
    ("gap between the buttons", 488, 30, 494, 120, BACKGROUND),
    ("strip above the buttons", 440, 0, 540, 30, BACKGROUND),
    ("strip below the buttons", 440, 120, 540, 150, BACKGROUND),
    ("right of the cancel button", 534, 0, 540, 150, BACKGROUND),
    ("left of the confirm button", 440, 0, 448, 150, BACKGROUND),
    ("confirm button above its glyph", 448, 30, 488, 50, CONFIRM),
    ("confirm button below its glyph", 448, 100, 488, 120, CONFIRM),
    ("confirm button left of its glyph", 448, 30, 452, 120, CONFIRM),
    ("cancel button above its glyph", 494, 30, 534, 50, CANCEL),
    ("cancel button below its glyph", 494, 100, 534, 120, CANCEL),
    ("cancel button right of its glyph", 530, 30, 534, 120, CANCEL),
    ("the centre line from x 104, its end point left out", 104, MID_Y, 434, MID_Y + 1,
     CENTRE_LINE),
    ("nothing below the centre line", 100, MID_Y + 1, 440, 140, BACKGROUND),
    ("nothing above the flat outer outline", 100, 0, 440, MID_Y - 1, BACKGROUND),
]

# After an action, from either button: the confirm button grey, the rest as before.
ANSWERED_REGIONS = [
    ("confirm above its glyph, grey", 448, 30, 488, 50, CONFIRM_ANSWERED),
    ("confirm below its glyph, grey", 448, 100, 488, 120, CONFIRM_ANSWERED),
    ("cancel unchanged", 494, 30, 534, 50, CANCEL),
    ("gap unchanged", 488, 30, 494, 120, BACKGROUND),
]


def mismatches(shot, regions):
    """The first pixel that differs in each region, as text; empty when all match."""
    found = []
    for why, left, top, right, bottom, colour in regions:
        wrong = next(((x, y) for y in range(top, bottom) for x in range(left, right)
                      if shot.at(x, y) != colour), None)
        if wrong:
            found.append("%s: (%d, %d) is %r, not %r" % (why, wrong[0], wrong[1],
                                                         shot.at(*wrong), colour))
    return found


def glyph_shown(shot, left, right):
    """Some white pixel of a glyph in the middle rows of a button."""
    return any(shot.at(x, y) == (255, 255, 255) for y in range(50, 100) for x in range(left, right))


# The labels' rectangles at 96 DPI, as (left, top, right, bottom), right and bottom outside.
FIRST_LABEL = (14, 34, 98, 56)
SECOND_LABEL = (14, 58, 98, 84)


def label_ink(shot, label):
    """The pixels of a label's scaled rectangle that its text covers, as (x, y)."""
    left, top, right, bottom = label
    return [(x, y) for y in range(scaled(top), scaled(bottom))
            for x in range(scaled(left), scaled(right)) if shot.at(x, y) != BACKGROUND]


def ends_in_dots(ink):
    """Whether the text's last columns hold only a few rows, as the dots of an ellipsis on the
    baseline do; the last letter of a word reaches higher or lower."""
    last = max(x for x, _ in ink)
    rows = [y for x, y in ink if x >= last - scaled(1)]
    return max(rows) - min(rows) <= scaled(4)


def ascender_columns(ink):
    """The columns of the text's topmost two rows, where only a tall letter reaches."""
    top = min(y for _, y in ink)
    return [x for x, y in ink if y <= top + 1]


def longest_stroke(ink):
    """The longest run of adjacent inked pixels in any one row."""
    by_row = {}
    for x, y in ink:
        by_row.setdefault(y, set()).add(x)
    best = 0
    for xs in by_row.values():
        run = 0
        for x in range(min(xs), max(xs) + 2):
            run = run + 1 if x in xs else 0
            best = max(best, run)
    return best


def click(point):
    """Clicks a point of the overlay, then moves the pointer off it."""
    subprocess.run(["xdotool", "mousemove", "--sync", str(LEFT + point[0]), str(TOP + point[1]),
                    "click", "1", "mousemove", "0", "0"], check=True, timeout=20)


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs an X display")
class OverlayScreenshot(unittest.TestCase):
    def poll(self, predicate, timeout):
        """Screenshots until predicate holds for one; returns it, or the last one after the
        timeout, with whether it held."""
        deadline = time.monotonic() + timeout
        while True:
            shot = screenshot()
            if predicate(shot):
                return shot, True
            if time.monotonic() >= deadline:
                return shot, False

    @unittest.skipIf(harness.DPI != 96, "a table of 96-DPI pixels; the scaled overlay has its own")
    def test_colours_at_the_windows_builds_offsets_and_grey_after_an_action(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)], display=True)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + harness.EOL)

        shot, shown = self.poll(lambda s: not mismatches(s, SILENT_REGIONS), 10)
        shot.save("overlay-colours")
        self.assertTrue(shown, "%s; the window is at %s"
                        % ("; ".join(mismatches(shot, SILENT_REGIONS)), window_geometry()))
        self.assertTrue(glyph_shown(shot, 448, 488), "the check mark")
        self.assertTrue(glyph_shown(shot, 494, 534), "the multiplication sign")

        click((514, 75))
        self.assertEqual(rec.wait_for(b"ACTION"), b"ACTION CANCEL" + harness.EOL)
        answered, grey = self.poll(lambda s: not mismatches(s, ANSWERED_REGIONS), 5)
        answered.save("overlay-answered")
        self.assertTrue(grey, "; ".join(mismatches(answered, ANSWERED_REGIONS)))
        self.assertTrue(glyph_shown(answered, 448, 488), "the check mark still drawn")

        rec.send(b"STOP\n")
        code, _, stderr = rec.finish()
        self.assertEqual(code, 0)
        self.assertEqual(stderr, b"", "the overlay was created, so no warning")

    def test_envelope_fills_with_a_tone_and_shrinks_from_the_right(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)], display=True)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + harness.EOL)

        shot, shown = self.poll(in_place, 10)
        shot.save("overlay-silent" + SUFFIX)
        self.assertTrue(shown, "the silent overlay at (%d, %d); the window is at %s"
                        % (LEFT, TOP, window_geometry()))

        tone = harness.play_tone(20)
        self.addCleanup(tone.kill)
        # 64 ticks of at least 50 ms each fill the history.
        loud, filled = self.poll(full_height, 15)
        loud.save("overlay-tone" + SUFFIX)
        self.assertTrue(filled, "the envelope at full height across the band")

        tone.kill()
        tone.wait()
        # The newest entries fall silent first: the right end goes back to the centre line
        # while the older, loud entries still hold the envelope up at the left.
        after, flat = self.poll(lambda s: flat_at(s, 434), 5)
        after.save("overlay-after-tone" + SUFFIX)
        self.assertTrue(flat, "the right end back at the centre line")
        self.assertTrue(nearly_full_height(after, columns(106, 200)),
                        "the left still at full height")
        self.assertEqual(after.at(scaled(300), MID_Y), CENTRE_LINE, "the centre line")

        rec.send(b"STOP\n")
        code, _, stderr = rec.finish()
        self.assertEqual(code, 0)
        self.assertEqual(stderr, b"", "the overlay was created, so no warning")

    def test_buttons_and_the_space_around_them_at_their_places(self):
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out)], display=True)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + harness.EOL)
        shot, shown = self.poll(in_place, 10)
        self.assertTrue(shown, "the window is at %s" % window_geometry())
        wrong = [(why, region_differs(shot, *box)) for why, *box in BUTTON_REGIONS
                 if region_differs(shot, *box)]
        self.assertEqual(wrong, [], "regions with a pixel of another colour")
        rec.send(b"STOP\n")
        self.assertEqual(rec.finish()[0], 0)

    def test_paused_shows_the_paused_status_and_a_waveform_that_stands_still(self):
        # The recorder with the device seam, its overlay showing the take as paused from the
        # start; the tone plays all along.
        out = os.path.join(harness.temp_dir(self), "take.wav")
        paused = "\u041f\u0430\u0443\u0437\u0430"  # Ukrainian
        rec = harness.Recorder(["--output", harness.program_path(out), "--show-paused",
                                "--paused-status", paused], exe=harness.FAULT_EXE, display=True)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + harness.EOL)
        tone = harness.play_tone(20)
        self.addCleanup(tone.kill)
        shot, shown = self.poll(in_place, 10)
        self.assertTrue(shown, "the window is at %s" % window_geometry())
        time.sleep(1.5)  # thirty ticks of the tone
        still = screenshot()
        still.save("overlay-paused" + SUFFIX)
        self.assertTrue(in_place(still), "the waveform stood still while the tone played")
        self.assertFalse(region_differs(still, 14, 58, 98, 84, BACKGROUND) is None,
                         "the paused status drawn")
        rec.send(b"STOP\n")
        code, _, stderr = rec.finish()
        self.assertEqual((code, stderr), (0, b""))

    def test_the_default_texts_are_drawn_whole(self):
        # Each default text in the label that shows it: no ellipsis ends it.
        for why, args, exe, label in [
                ("the title", [], harness.EXE, FIRST_LABEL),
                ("the status", [], harness.EXE, SECOND_LABEL),
                ("the paused status", ["--show-paused"], harness.FAULT_EXE, SECOND_LABEL)]:
            out = os.path.join(harness.temp_dir(self), "take.wav")
            rec = harness.Recorder(["--output", harness.program_path(out)] + args, exe=exe,
                                   display=True)
            self.addCleanup(rec.kill)
            self.assertEqual(rec.next_line(timeout=20), b"READY" + harness.EOL, why)
            shot, shown = self.poll(in_place, 10)
            self.assertTrue(shown, "%s: the window is at %s" % (why, window_geometry()))
            ink = label_ink(shot, label)
            if ends_in_dots(ink):
                shot.save("overlay-default-cut" + SUFFIX)
            self.assertTrue(ink, why + " drawn")
            self.assertFalse(ends_in_dots(ink), why + " ends in an ellipsis")
            rec.send(b"STOP\n")
            code, _, stderr = rec.finish()
            self.assertEqual((code, stderr), (0, b""), why)

    def test_right_to_left_texts_read_from_the_right_and_arabic_letters_join(self):
        # Lamed is the one Hebrew letter that rises above the others: first in the word, it
        # stands at the word's right end. Three beh joined are one stroke along the baseline,
        # the letters alone three bowls apart.
        hebrew = "\u05dc\u05d7\u05dd"
        arabic = "\u0628\u0628\u0628"
        out = os.path.join(harness.temp_dir(self), "take.wav")
        rec = harness.Recorder(["--output", harness.program_path(out), "--title", hebrew,
                                "--status", arabic], display=True)
        self.addCleanup(rec.kill)
        self.assertEqual(rec.next_line(timeout=20), b"READY" + harness.EOL)
        shot, shown = self.poll(in_place, 10)
        shot.save("overlay-right-to-left" + SUFFIX)
        self.assertTrue(shown, "the window is at %s" % window_geometry())

        word = label_ink(shot, FIRST_LABEL)
        left, right = min(x for x, _ in word), max(x for x, _ in word)
        tall = ascender_columns(word)
        self.assertGreater(min(tall), left + (right - left) * 2 // 3,
                           "the lamed's top in columns %d to %d of the word's %d to %d"
                           % (min(tall), max(tall), left, right))

        joined = label_ink(shot, SECOND_LABEL)
        extent = max(x for x, _ in joined) - min(x for x, _ in joined) + 1
        self.assertGreater(longest_stroke(joined), extent * 3 // 4,
                           "one stroke along the word of %d columns" % extent)
        rec.send(b"STOP\n")
        code, _, stderr = rec.finish()
        self.assertEqual((code, stderr), (0, b""))


if __name__ == "__main__":
    unittest.main()
