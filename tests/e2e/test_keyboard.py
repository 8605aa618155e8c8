# SPDX-License-Identifier: GPL-3.0-or-later
"""The keyboard: the lamps of a Wayland session through the kernel's LED class, and the hot keys
after the keymap changed.

This machine's kernel has no LED class, no /dev/input and no uinput, so no real lamp can be lit
here: ORBILUX_LED_CLASS points the program at a folder tree that stands for /sys/class/leds, and
what the program wrote into its files is what a keyboard would have been told. The session is
told to be Wayland by the environment alone (WAYLAND_DISPLAY names no server, QT_QPA_PLATFORM
stays xcb), so the program still runs on Xvfb as it would through XWayland. The case of files
that may not be written is in the unit tests (as the user nobody): this program runs as root,
whom no file mode stops."""

import os
import shutil
import tempfile
import time
import unittest

from common import EFFECTS, LED_COLORS, settings
from harness import Desktop, wait_for
from layout import WIDE_WIDTH, click_xy

EXPAND_BUTTON = click_xy("expand_button")
KEYBOARD_TOGGLE = click_xy("keyboard_toggle")

# Each LED: brightness, max_brightness, trigger as the kernel shows it.
LEDS = {
    "input3::numlock": ("0", "1", "none kbd-scrolllock [kbd-numlock] kbd-capslock"),
    "input3::capslock": ("1", "1", "none kbd-scrolllock kbd-numlock [kbd-capslock]"),
    "input3::scrolllock": ("0", "1", "[none] kbd-scrolllock kbd-numlock"),
    "input5::capslock": ("0", "255", "none [kbd-capslock]"),
    "mmc0::": ("0", "1", "none [mmc0]"),
}
# What the exit or the toggle must put back: each brightness, and the chosen trigger (a file the
# program wrote holds just the name it wrote; the kernel would list them all again).
SAVED = {
    "input3::numlock": ("0", "kbd-numlock"),
    "input3::capslock": ("1", "kbd-capslock"),
    "input3::scrolllock": ("0", "none"),
    "input5::capslock": ("0", "kbd-capslock"),
}


def chosen(trigger):
    if " " not in trigger:
        return trigger
    return trigger.split("[", 1)[1].split("]", 1)[0] if "[" in trigger else "none"


class LedTree:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="orbilux-e2e-leds-")
        for name, (brightness, top, trigger) in LEDS.items():
            os.makedirs(os.path.join(self.root, name))
            for attribute, text in (("brightness", brightness), ("max_brightness", top),
                                    ("trigger", trigger)):
                with open(os.path.join(self.root, name, attribute), "w") as f:
                    f.write(text + "\n")

    def read(self, name, attribute):
        with open(os.path.join(self.root, name, attribute)) as f:
            return f.read().strip()

    def state(self):
        """Each keyboard lamp's brightness and chosen trigger."""
        return {name: (self.read(name, "brightness"), chosen(self.read(name, "trigger")))
                for name in SAVED}

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def preset_files(**extra):
    keys = dict(Preset="t", Language="English", AudioSource="null.monitor")
    keys.update(extra)
    return {"setting.dat": settings(**keys), "LedColor.dat": LED_COLORS, "effect.sdu": EFFECTS,
            "t.patt": settings(Level=35, ARU=35, **{"EFFECT CMU": 1, "EFFECT SDU": 0,
                                                     "EFFECT DELAY": 0})}


def mode_of(desk):
    preset = desk.read("t.patt").decode()
    return int(preset.split("EFFECT CMU = ")[1].split("\r\n")[0])


class WaylandLampsTest(unittest.TestCase):
    def make(self):
        self.tree = LedTree()
        self.addCleanup(self.tree.close)
        self.desk = Desktop(self.id().split(".")[-1], files=preset_files(KEY_LED=1))
        self.addCleanup(self.desk.close)
        self.desk.env.update({"WAYLAND_DISPLAY": "wayland-orbilux-none",
                              "XDG_SESSION_TYPE": "wayland",
                              "ORBILUX_LED_CLASS": self.tree.root,
                              "ORBILUX_LOG": "info"})
        self.locks = self.desk.lock_state()
        self.desk.start_program()
        self.wid = self.desk.show_main()

    def follow_the_music(self, seconds=4):
        """The lamps' brightness seen while a low tone plays; X's locks never change."""
        self.desk.play(seconds + 1, 200.0, dbfs=-10)
        seen = {name: set() for name in SAVED}
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for name, (brightness, _) in self.tree.state().items():
                # The tree's plain files, unlike sysfs, can be read between the write's
                # truncation and its bytes: an empty read is no value the lamp had.
                if brightness:
                    seen[name].add(brightness)
            self.assertEqual(self.desk.lock_state(), self.locks, "a lock was toggled through X")
            time.sleep(0.02)
        return seen

    def program_log(self):
        with open(os.path.join(self.desk.folder, "program.log"), errors="replace") as f:
            return f.read()

    def test_lamps_follow_the_tones_and_are_put_back_by_the_toggle_and_the_menu_exit(self):
        self.make()
        seen = self.follow_the_music()
        self.assertEqual(seen["input3::numlock"], {"0", "1"}, "Num Lock lamp")
        self.assertIn("255", seen["input5::capslock"], "the second keyboard's Caps Lock lamp")
        self.assertEqual(self.tree.read("input3::numlock", "trigger"), "none")
        self.assertEqual(self.tree.read("mmc0::", "trigger"), "none [mmc0]")
        log = self.program_log()
        self.assertIn("keyboard: working", log)
        self.assertNotIn("lamps cannot be driven", log)

        # The toggle off puts brightness and trigger back while the music goes on.
        self.desk.click(self.wid, *EXPAND_BUTTON)
        self.assertTrue(wait_for(lambda: self.desk.geometry(self.wid)["w"] == WIDE_WIDTH, 3))
        self.desk.click(self.wid, *KEYBOARD_TOGGLE)
        self.assertTrue(wait_for(lambda: self.tree.state() == SAVED, 3), self.tree.state())
        self.desk.play(2.0, 200.0, dbfs=-10)
        for _ in range(20):
            self.assertEqual(self.tree.state(), SAVED)
            time.sleep(0.05)

        # On again, then the menu's exit puts them back too.
        self.desk.click(self.wid, *KEYBOARD_TOGGLE)
        seen = self.follow_the_music(2)
        self.assertIn("1", seen["input3::numlock"])
        self.assertEqual(self.desk.exit_program(), 0)
        self.assertEqual(self.tree.state(), SAVED)
        self.assertEqual(self.desk.lock_state(), self.locks)

    def test_the_close_exit_puts_the_lamps_back(self):
        self.make()
        seen = self.follow_the_music(2)
        self.assertIn("1", seen["input3::numlock"])
        self.assertEqual(self.desk.exit_program_by_close(), 0)
        self.assertEqual(self.tree.state(), SAVED)
        self.assertEqual(self.desk.lock_state(), self.locks)


class KeymapTest(unittest.TestCase):
    def test_shift_alt_f7_steps_the_mode_after_f7_moved_to_another_key_code(self):
        desk = Desktop(self.id().split(".")[-1], files=preset_files())
        self.addCleanup(desk.close)
        desk.start_program()
        time.sleep(0.5)  # the hot keys have read the keymap of the start
        desk.run(["xmodmap", "-e", "keycode 73 =", "-e", "keycode 200 = F7"])
        keycodes = desk.run(["xmodmap", "-pke"]).stdout
        self.assertIn("keycode 200 = F7", keycodes)
        self.assertNotIn("keycode  73 = F7", keycodes)
        time.sleep(0.3)
        desk.run(["xdotool", "key", "shift+alt+F7"])
        time.sleep(0.3)
        self.assertEqual(desk.exit_program(), 0)
        # One tap steps Manual (1) once, in whichever cycles it falls.
        self.assertEqual(mode_of(desk), 2, desk.read("t.patt"))


if __name__ == "__main__":
    unittest.main()
