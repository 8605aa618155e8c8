# SPDX-License-Identifier: GPL-3.0-or-later
"""The build installed into a folder of its own (cmake --install with DESTDIR), as a package or a
user's `cmake --install --prefix` lays it out, and the files that tree must hold."""

import os
import shutil
import subprocess
import tempfile

BUILD_DIR = os.environ.get("ORBILUX_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("ORBILUX_SOURCE_DIR", "")
CMAKE = os.environ.get("ORBILUX_CMAKE", "cmake")
SHIPPED = [f for f in os.environ.get("ORBILUX_SHIPPED_FILES", "").split(":") if f]
PREFIX = "/usr"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def expected_files():
    """Every file of the install tree, relative to the prefix."""
    files = {"bin/orbilux",
             "share/applications/orbilux.desktop",
             "share/metainfo/orbilux.metainfo.xml",
             "share/man/man1/orbilux.1.gz",
             "share/icons/hicolor/scalable/apps/orbilux.svg",
             "share/doc/orbilux/README.md",
             "share/doc/orbilux/50-orbilux.rules.in",
             "share/doc/orbilux/copyright",
             "share/doc/orbilux/changelog.gz",
             "lib/udev/rules.d/60-orbilux-keyboard-lamps.rules"}
    files |= {f"share/icons/hicolor/{s}x{s}/apps/orbilux.png" for s in ICON_SIZES}
    files |= {f"share/orbilux/{f}" for f in SHIPPED}
    return files


def tree_files(root):
    """Every file (and link) under `root`, relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for n in names:
            found.add(os.path.relpath(os.path.join(folder, n), root))
    return found


class InstallTree:
    """A fresh install of the build; `prefix` is where <prefix>/bin/orbilux landed."""

    def __init__(self, name):
        self.destdir = tempfile.mkdtemp(prefix=f"orbilux-install-{name}-")
        env = dict(os.environ, DESTDIR=self.destdir)
        r = subprocess.run([CMAKE, "--install", BUILD_DIR, "--prefix", PREFIX], env=env,
                           capture_output=True, text=True)
        if r.returncode != 0:
            self.close()
            raise AssertionError("cmake --install failed:\n" + r.stdout + r.stderr)
        self.prefix = self.destdir + PREFIX
        self.executable = os.path.join(self.prefix, "bin", "orbilux")
        self.shipped = os.path.join(self.prefix, "share", "orbilux")

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def close(self):
        shutil.rmtree(self.destdir, ignore_errors=True)
