"""Which of the bundled executables runs here."""

from __future__ import annotations

import os
from typing import Optional

EXECUTABLES = {
    "linux-x64": os.path.join("linux-x64", "orlenda-recorder"),
    "win32-x64": os.path.join("win32-x64", "orlenda-recorder.exe"),
}

# platform.machine()'s names for x64, which differ between the systems.
_X64 = {"x86_64", "amd64", "x64"}


def executable_for(platform: str, machine: str) -> Optional[str]:
    """The executable's path below the package's bin folder for sys.platform and
    platform.machine(), or None when the package has none for them."""
    system = "linux" if platform.startswith("linux") else platform
    arch = "x64" if machine.lower() in _X64 else machine
    return EXECUTABLES.get("%s-%s" % (system, arch))


def unsupported_message(platform: str, machine: str) -> str:
    return "orlenda_recorder has no recorder for %s on %s: it ships %s only" % (
        platform, machine, " and ".join(EXECUTABLES))
