# SPDX-License-Identifier: GPL-3.0-or-later
"""The installed program: the install tree, its desktop files checked by their own tools, and the
installed executable started with a fresh home, which works in ~/.config/orbilux."""

import gzip
import hashlib
import os
import shutil
import stat
import struct
import subprocess
import unittest
import xml.etree.ElementTree as ET

from harness import Desktop, wait_for
from install_tree import ICON_SIZES, SHIPPED, SOURCE_DIR, InstallTree, expected_files, tree_files

EXPAND_BUTTON = (119 + 28, 260 + 10)
AUTOSTART_ADD = (181 + 12, 5 + 12)


def desktop_keys(path):
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                k, v = line.rstrip("\n").split("=", 1)
                keys[k] = v
    return keys


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def folder_digest(folder):
    return {n: digest(os.path.join(folder, n)) for n in sorted(os.listdir(folder))}


def folder_state(folder):
    """Every name of the folder with its bytes, inode, mode and modification time."""
    state = {}
    for n in sorted(os.listdir(folder)):
        st = os.lstat(os.path.join(folder, n))
        state[n] = (digest(os.path.join(folder, n)), st.st_ino, st.st_mode, st.st_mtime_ns)
    return state


class InstallTreeTest(unittest.TestCase):
    def setUp(self):
        self.tree = InstallTree("tree")
        self.addCleanup(self.tree.close)

    def test_the_tree_holds_every_file_and_nothing_else(self):
        self.assertTrue(SHIPPED, "the shipped file list was not passed in")
        self.assertEqual(tree_files(self.tree.prefix), expected_files())
        self.assertTrue(os.access(self.tree.executable, os.X_OK))
        for name in SHIPPED:
            self.assertEqual(digest(os.path.join(self.tree.shipped, name)),
                             digest(os.path.join(SOURCE_DIR, "data", name)), name)
        for rel in ("README.md", "packaging/50-orbilux.rules.in"):
            self.assertEqual(
                digest(self.tree.path("share/doc/orbilux/" + os.path.basename(rel))),
                digest(os.path.join(SOURCE_DIR, rel)), rel)

    def test_icons_have_the_size_of_their_folder(self):
        for s in ICON_SIZES:
            self.assertEqual(png_size(self.tree.path(f"share/icons/hicolor/{s}x{s}/apps/"
                                                     "orbilux.png")), (s, s), s)
        svg = ET.parse(self.tree.path("share/icons/hicolor/scalable/apps/orbilux.svg")).getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
        self.assertEqual(svg.get("viewBox"), "0 0 256 256")

    def test_the_desktop_entry_passes_its_validator_and_names_what_is_installed(self):
        entry = self.tree.path("share/applications/orbilux.desktop")
        r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))
        keys = desktop_keys(entry)
        for key in ("Name", "GenericName", "Comment"):
            self.assertTrue(keys.get(key), key)
            self.assertTrue(keys.get(key + "[ru]"), key + "[ru]")
        self.assertTrue(any("\u0400" <= c <= "\u04ff" for c in keys["Comment[ru]"]))
        self.assertEqual(keys["StartupNotify"], "false")
        categories = keys["Categories"].split(";")
        self.assertIn("AudioVideo", categories)
        self.assertIn("Audio", categories)
        self.assertTrue(os.path.exists(self.tree.path(f"bin/{keys['Exec'].split()[0]}")))
        self.assertTrue(os.path.exists(self.tree.path(
            f"share/icons/hicolor/scalable/apps/{keys['Icon']}.svg")))

    def test_the_metainfo_passes_its_validator_and_holds_the_release(self):
        metainfo = self.tree.path("share/metainfo/orbilux.metainfo.xml")
        r = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        root = ET.parse(metainfo).getroot()
        self.assertEqual(root.get("type"), "desktop-application")
        self.assertTrue(root.findtext("id"))
        self.assertTrue(root.findtext("summary"))
        self.assertIsNotNone(root.find("description/p"))
        self.assertTrue(root.findtext("screenshots/screenshot/image"))
        self.assertIsNotNone(root.find("content_rating"))
        self.assertEqual(root.find("releases/release").get("version"), "2.14")
        self.assertEqual(root.findtext("launchable"), "orbilux.desktop")

    def test_the_manual_page_reads_without_warnings(self):
        page = self.tree.path("share/man/man1/orbilux.1.gz")
        with gzip.open(page, "rt", encoding="utf-8") as f:
            text = f.read()
        for option in ("--help", "--version", "--list-sources", "--input", "--source",
                       "ORBILUX_LOG", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", ".config/orbilux"):
            self.assertIn(option.replace("-", "\\-"), text, option)
        r = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                           capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
        self.assertEqual((r.returncode, r.stderr), (0, ""))


class InstalledProgramTest(unittest.TestCase):
    def setUp(self):
        self.tree = InstallTree("program")
        self.addCleanup(self.tree.close)
        self.desk = Desktop(self.id().split(".")[-1], pulse=False, copy_program=False)
        self.addCleanup(self.desk.close)
        # A fresh home without XDG_CONFIG_HOME: the folder is ~/.config/orbilux.
        self.desk.env.pop("XDG_CONFIG_HOME")
        self.user = os.path.join(self.desk.env["HOME"], ".config", "orbilux")

    def start(self):
        self.desk.start_program(executable=self.tree.executable)

    def exit(self):
        self.assertEqual(self.desk.exit_program(), 0)

    def user_file(self, name):
        return os.path.join(self.user, name)

    def read_user(self, name):
        with open(self.user_file(name), "rb") as f:
            return f.read()

    def notes(self):
        """Shown windows of the program besides its main window and tray icon: a note from the
        icon (Qt's own balloon, as trayer has no notification server)."""
        r = self.desk.run(["xdotool", "search", "--onlyvisible", "--pid",
                           str(self.desk.program.pid)], check=False)
        return {int(w) for w in r.stdout.split()} - {self.desk.main_window(),
                                                      self.desk.tray_icon()}

    def test_first_start_fills_the_user_folder_and_saves_there(self):
        shipped_before = folder_digest(self.tree.shipped)
        self.start()
        self.assertEqual(stat.S_IMODE(os.stat(self.user).st_mode), 0o700)
        for name in SHIPPED:
            self.assertEqual(digest(self.user_file(name)),
                             digest(os.path.join(self.tree.shipped, name)), name)
        settings_inode = os.stat(self.user_file("setting.dat")).st_ino

        # The autostart entry starts the installed program in the same folder.
        wid = self.desk.show_main()
        self.desk.click(wid, *EXPAND_BUTTON)
        self.assertTrue(wait_for(lambda: self.desk.geometry(wid)["w"] == 340, 3))
        entry = os.path.join(self.desk.env["HOME"], ".config", "autostart", "Orbilux.desktop")
        self.desk.click(wid, *AUTOSTART_ADD)
        self.assertTrue(wait_for(lambda: os.path.exists(entry), 3))
        r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))
        keys = desktop_keys(entry)
        self.assertEqual(keys["Exec"], f'"{self.tree.executable}"')
        self.assertEqual(keys["Path"], self.user)

        self.exit()
        # setting.dat was rewritten (a new file renamed over the copy) in the user's folder;
        # nothing was written where the program was started nor beside the shipped files.
        self.assertNotEqual(os.stat(self.user_file("setting.dat")).st_ino, settings_inode)
        self.assertIn(b"Preset = Default\r\n", self.read_user("setting.dat"))
        self.assertEqual(os.listdir(self.desk.work), [])
        self.assertEqual(folder_digest(self.tree.shipped), shipped_before)

    def test_later_starts_keep_the_users_changes_and_add_what_an_update_ships(self):
        # Only the very first start says where the program went.
        self.start()
        self.assertTrue(wait_for(self.notes, 5), "no note on the first start")
        self.exit()
        self.start()
        self.assertFalse(wait_for(self.notes, 2), "a note on a later start")
        self.exit()
        # The user edits one preset, deletes another and makes a preset of their own current.
        with open(self.user_file("Party.patt"), "ab") as f:
            f.write(b"; mine\r\n")
        party = digest(self.user_file("Party.patt"))
        os.remove(self.user_file("Calm.patt"))
        shutil.copy(self.user_file("Default.patt"), self.user_file("Mine.patt"))
        text = self.read_user("setting.dat").replace(b"Preset = Default\r\n", b"Preset = Mine\r\n")
        with open(self.user_file("setting.dat"), "wb") as f:
            f.write(text)

        self.start()
        self.exit()
        self.assertEqual(digest(self.user_file("Party.patt")), party)
        self.assertFalse(os.path.exists(self.user_file("Calm.patt")))
        # The preset list came from the user's folder: Mine was found and stays current (from
        # any other folder no entry would match, and an empty name would be saved).
        self.assertIn(b"Preset = Mine\r\n", self.read_user("setting.dat"))
        self.assertFalse(os.path.exists(self.user_file(".patt")))

        # An update ships a new preset and changes the deleted one.
        with open(os.path.join(self.tree.shipped, "Disco.patt"), "wb") as f:
            f.write(b"EFFECT CMU = 3\r\n")
        with open(os.path.join(self.tree.shipped, "Calm.patt"), "ab") as f:
            f.write(b"Step = 10\r\n")
        self.start()
        self.assertTrue(wait_for(lambda: os.path.exists(self.user_file("Disco.patt")), 1))
        self.assertEqual(digest(self.user_file("Disco.patt")),
                         digest(os.path.join(self.tree.shipped, "Disco.patt")))
        self.assertFalse(os.path.exists(self.user_file("Calm.patt")))
        self.exit()

    def test_without_a_user_folder_the_installed_folder_stays_as_installed(self):
        # XDG_CONFIG_HOME names a file: no folder can be made in it. The tests run as root, who
        # could write beside the shipped files.
        config = os.path.join(self.desk.folder, "config-is-a-file")
        with open(config, "w") as f:
            f.write("not a folder\n")
        self.desk.env["XDG_CONFIG_HOME"] = config
        shipped_before = folder_state(self.tree.shipped)
        self.start()
        self.exit()
        with open(os.path.join(self.desk.folder, "program.log"), encoding="utf-8") as f:
            log = f.read()
        self.assertIn("settings will not be saved", log)
        self.assertEqual(folder_state(self.tree.shipped), shipped_before)
        self.assertEqual(os.listdir(self.desk.work), [])
        with open(config) as f:
            self.assertEqual(f.read(), "not a folder\n")

    def test_a_second_copy_with_another_runtime_folder_ends_at_once(self):
        self.start()
        runtime = os.path.join(self.desk.folder, "other-runtime")
        os.makedirs(runtime, mode=0o700)
        second = subprocess.Popen([self.tree.executable], cwd=self.desk.work,
                                  env=dict(self.desk.env, XDG_RUNTIME_DIR=runtime),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, start_new_session=True)
        self.desk.procs.append(second)
        try:
            out, _ = second.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("a second copy on the same settings kept running")
        self.assertEqual((second.returncode, out), (0, b""))
        self.assertIsNone(self.desk.program.poll())
        self.assertEqual(self.desk.tray_children(), 1)
        self.exit()

    def test_a_wayland_session_runs_through_xwayland_and_says_what_needs_x(self):
        self.desk.env.pop("QT_QPA_PLATFORM")
        self.desk.env.update({"WAYLAND_DISPLAY": "wayland-orbilux-test",
                              "XDG_SESSION_TYPE": "wayland"})
        self.start()
        self.exit()
        with open(os.path.join(self.desk.folder, "program.log"), encoding="utf-8") as f:
            log = f.readlines()
        lines = [line for line in log if "Wayland" in line]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("XWayland", lines[0])
        # No desktop portal on this session's bus: the hot keys' line says they need X's focus.
        keys = [line for line in log if "hot keys" in line]
        self.assertEqual(len(keys), 1, log)
        self.assertIn("only while an X window has the focus", keys[0])


if __name__ == "__main__":
    unittest.main()
