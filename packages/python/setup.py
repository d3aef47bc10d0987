"""setuptools copies package data without its mode; the Linux recorder must stay
executable in the wheel, so that pip installs it so."""

import os
import stat

from setuptools import setup
from setuptools.command.build_py import build_py


class BuildPyKeepingExecutables(build_py):
    def run(self):
        super().run()
        for name in ("linux-x64/orlenda-recorder", "win32-x64/orlenda-recorder.exe"):
            built = os.path.join(self.build_lib, "orlenda_recorder", "bin", name)
            if os.path.exists(built):
                mode = os.stat(built).st_mode
                os.chmod(built, mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


setup(cmdclass={"build_py": BuildPyKeepingExecutables})
