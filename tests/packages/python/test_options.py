"""The keyword options as the recorder's command line."""

import math
import os
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, os.pardir)
sys.path.insert(0, os.path.normpath(os.path.join(ROOT, "packages", "python")))
from orlenda_recorder._command import option_arguments  # noqa: E402


class Options(unittest.TestCase):
    def test_each_option_is_spelt_as_the_recorder_spells_it_and_left_out_when_false_or_none(self):
        cases = [
            ({"max_seconds": 5, "stop_after_silence": 1.5}, ["--max-seconds", "5", "--stop-after-silence", "1.5"]),
            ({"no_overlay": True, "speech_events": True, "stream": False}, ["--no-overlay", "--speech-events"]),
            ({"device": 'Mic "2"', "title": "", "status": None}, ["--device", 'Mic "2"', "--title", ""]),
            ({"stream_rate": 24000, "format": "opus", "bitrate": 24},
             ["--stream-rate", "24000", "--format", "opus", "--bitrate", "24"]),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                self.assertEqual(option_arguments(options), expected)

    def test_values_the_command_line_cannot_carry_and_the_packages_own_options_are_refused(self):
        for options in ({"max_seconds": math.inf}, {"max_seconds": math.nan}, {"device": ["a"]},
                        {"protocol": 1}, {"session": True}, {"output": "x.wav"}):
            with self.subTest(options=options):
                with self.assertRaises(TypeError):
                    option_arguments(options)  # type: ignore[arg-type]


if __name__ == "__main__":
    unittest.main()
