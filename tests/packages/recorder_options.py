"""The options of a take and of a session as the recorder has them: from the options line of
its --version, or, for a recorder without that line, from the README's table of options.
The packages' typed options must be exactly these (less those the package sets itself)."""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "e2e"))
import harness  # noqa: E402

README = os.path.join(HERE, os.pardir, os.pardir, "README.md")
# Set by the package itself, or not options of a take.
OWN = {"--output", "--protocol", "--session", "--list-devices", "--version", "--help"}


def recorder_options():
    """(the options, where they come from)."""
    _, out, _ = harness.run(["--version"], protocol=None)
    for line in out.decode().splitlines()[1:]:
        words = line.split()
        if words and words[0] == "options":
            return set(words[1:]) - OWN, "the recorder's --version"
    with open(README, encoding="utf-8") as f:
        text = f.read()
    # The command line's usage (which names the session's options) and its table of options.
    section = text[text.index("### Command line"):text.index("Every option of a take but")]
    return set(re.findall(r"(--[a-z][a-z-]*)", section)) - OWN, "the README's command line"
