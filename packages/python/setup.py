"""Each wheel holds the executable of one platform, named by ORLENDA_WHEEL_PLATFORM (a wheel
platform tag: win_amd64, manylinux_2_36_x86_64): the wheel is tagged py3-none-PLATFORM and
is not pure (Root-Is-Purelib: false), so that pip installs it on that platform alone.
setuptools copies package data without its mode; the Linux recorder must stay executable
in the wheel, so that pip installs it so."""

import os
import stat

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # setuptools from 70.1 on has its own
    from setuptools.command.bdist_wheel import bdist_wheel  # type: ignore[no-redef]


class BuildPyKeepingExecutables(build_py):
    def run(self):
        super().run()
        for name in ("linux-x64/orlenda-recorder", "win32-x64/orlenda-recorder.exe"):
            built = os.path.join(self.build_lib, "orlenda_recorder", "bin", name)
            if os.path.exists(built):
                mode = os.stat(built).st_mode
                os.chmod(built, mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class PlatformDistribution(Distribution):
    """Installed into platlib, the wheel's root then (Root-Is-Purelib: false): it holds an
    executable of one platform."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        platform = os.environ.get("ORLENDA_WHEEL_PLATFORM")
        if not platform:
            raise SystemExit("ORLENDA_WHEEL_PLATFORM names the platform of the wheel's executable")
        return "py3", "none", platform


setup(distclass=PlatformDistribution,
      cmdclass={"build_py": BuildPyKeepingExecutables, "bdist_wheel": PlatformWheel})
