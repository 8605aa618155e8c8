# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package that `cpack -G DEB` makes: its name, its control file (every library the
executable links is a dependency), lintian without an error, and a clean install and purge with
dpkg into a private root."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from install_tree import BUILD_DIR, expected_files, tree_files

VERSION = "2.14"


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def needed_packages(executable):
    """The Debian packages holding the shared libraries the executable names (DT_NEEDED)."""
    dump = run(["objdump", "-p", executable], check=True).stdout
    needed = re.findall(r"^\s*NEEDED\s+(\S+)$", dump, re.M)
    found = {}
    for line in run(["ldd", executable], check=True).stdout.splitlines():
        m = re.match(r"\s*(\S+) => (/\S+)", line)
        if m:
            found[m.group(1)] = os.path.realpath(m.group(2))
    packages = set()
    for soname in needed:
        path = found[soname]
        owner = run(["dpkg", "-S", path])
        if owner.returncode != 0:  # /lib is a link to /usr/lib: dpkg may know either name
            owner = run(["dpkg", "-S", path.replace("/usr/lib/", "/lib/", 1)], check=True)
        packages.add(owner.stdout.split(":")[0].strip())
    return needed, packages


def make_package(out):
    """Makes the build's Debian package in the folder `out`, emptied first; the package's path
    and cpack's output, which is also kept in `out`/cpack.log."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
    r = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
             "-B", out])
    log = r.stdout + r.stderr
    with open(os.path.join(out, "cpack.log"), "w", encoding="utf-8") as f:
        f.write(log)
    return os.path.join(out, f"orbilux_{VERSION}_{arch}.deb"), log


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Under CTest one package, made by the package_made entry (`--make`), serves every case;
        # run by hand, the module makes its own.
        shared = os.environ.get("ORBILUX_PACKAGE_DIR")
        if shared:
            cls.out = None
            arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
            cls.deb = os.path.join(shared, f"orbilux_{VERSION}_{arch}.deb")
            with open(os.path.join(shared, "cpack.log"), encoding="utf-8") as f:
                cls.cpack_log = f.read()
        else:
            cls.out = tempfile.mkdtemp(prefix="orbilux-package-")
            cls.deb, cls.cpack_log = make_package(cls.out)

    @classmethod
    def tearDownClass(cls):
        if cls.out:
            shutil.rmtree(cls.out, ignore_errors=True)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name], check=True).stdout.strip()

    def test_the_package_is_named_by_version_and_architecture(self):
        self.assertTrue(os.path.exists(self.deb), self.cpack_log)
        self.assertEqual(self.field("Package"), "orbilux")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertRegex(self.field("Maintainer"), r"^[^<]+ <[^@>]+@[^>]+>$")
        self.assertEqual(self.field("Section"), "sound")
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 3)
        self.assertNotEqual(description[0].strip(), description[1].strip())

    def test_every_linked_library_is_a_dependency(self):
        needed, packages = needed_packages(
            os.path.join(os.environ["ORBILUX_PROGRAM_DIR"], "orbilux"))
        self.assertIn("libQt6Widgets.so.6", needed)
        self.assertIn("libpulse.so.0", needed)
        depends = {d.strip().split()[0] for d in self.field("Depends").split(",")}
        self.assertEqual(packages - depends, set())
        # Loaded as a plugin, so no linked library names it.
        self.assertIn("qt6-wayland", self.field("Recommends"))

    def test_lintian_finds_no_error(self):
        r = run(["lintian", "--fail-on", "error", "--no-tag-display-limit", self.deb])
        errors = [line for line in r.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual((r.returncode, errors), (0, []), r.stdout + r.stderr)

    def test_install_and_purge_leave_nothing_behind(self):
        root = tempfile.mkdtemp(prefix="orbilux-dpkg-root-")
        self.addCleanup(shutil.rmtree, root, True)
        admin = os.path.join(root, "admin")
        inst = os.path.join(root, "inst")
        os.makedirs(os.path.join(admin, "updates"))
        os.makedirs(os.path.join(admin, "info"))
        os.makedirs(inst)
        for f in ("status", "available"):
            open(os.path.join(admin, f), "w").close()
        # The libraries are not in this private database: only the package's own files count.
        dpkg = ["dpkg", f"--admindir={admin}", f"--instdir={inst}", "--force-not-root",
                "--force-depends", "--force-script-chrootless", "--no-triggers"]
        r = run(dpkg + ["-i", self.deb])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(tree_files(os.path.join(inst, "usr")), expected_files())
        for line in run(["dpkg-deb", "-c", self.deb], check=True).stdout.splitlines():
            self.assertEqual(line.split()[1], "root/root", line)
        r = run(dpkg + ["-P", "orbilux"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(os.listdir(inst), [])


if __name__ == "__main__":
    if sys.argv[1:2] == ["--make"]:
        deb, log = make_package(sys.argv[2])
        print(log)
        sys.exit(0 if os.path.exists(deb) else 1)
    unittest.main()
