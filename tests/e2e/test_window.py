# SPDX-License-Identifier: GPL-3.0-or-later
"""The program in a real X session: tray icon, window, second copy, exits and what they save."""

import os
import signal
import subprocess
import time
import unittest

from harness import Desktop, wait_for
from layout import HEIGHT, NARROW_WIDTH, WIDE_WIDTH, click_xy

# Outer-frame-free client coordinates of a few controls of the main window.
EXPAND_BUTTON = click_xy("expand_button")
AUTOSTART_ADD = click_xy("autostart_add")
AUTOSTART_REMOVE = click_xy("autostart_remove")


class WindowTest(unittest.TestCase):
    def setUp(self, **kw):
        self.desk = Desktop(self.id().split(".")[-1], pulse=False, **kw)
        self.addCleanup(self.desk.close)

    def show_window(self):
        return self.desk.show_main()

    def test_starts_hidden_shows_from_the_icon_and_expands(self):
        self.desk.start_program()
        time.sleep(0.5)
        self.assertIsNone(self.desk.main_window(), "the window must start hidden")
        wid = self.show_window()
        g = self.desk.geometry(wid)
        self.assertEqual((g["w"], g["h"]), (NARROW_WIDTH, HEIGHT))
        self.desk.click(wid, *EXPAND_BUTTON)
        self.assertTrue(wait_for(lambda: self.desk.geometry(wid)["w"] == WIDE_WIDTH, 3))
        self.desk.screenshot(wid, os.path.join(self.desk.folder, "wide.png"))
        self.desk.click(wid, *EXPAND_BUTTON)
        self.assertTrue(wait_for(lambda: self.desk.geometry(wid)["w"] == NARROW_WIDTH, 3))
        self.desk.menu(*Desktop.MENU_HIDE)
        self.assertTrue(wait_for(lambda: self.desk.main_window() is None, 3))
        self.desk.menu(*Desktop.MENU_SHOW)
        self.assertIsNotNone(wait_for(self.desk.main_window, 3))
        self.assertEqual(self.desk.exit_program(), 0)

    def test_second_copy_ends_at_once_without_an_icon_and_shows_the_first(self):
        self.desk.start_program()
        icons = self.desk.tray_children()
        start = time.monotonic()
        second = subprocess.run([self.desk.path("orbilux")], cwd=self.desk.work, env=self.desk.env,
                                timeout=10, capture_output=True)
        self.assertEqual(second.returncode, 0)
        self.assertLess(time.monotonic() - start, 1.0)
        time.sleep(0.3)
        self.assertEqual(self.desk.tray_children(), icons)
        self.assertIsNotNone(wait_for(self.desk.main_window, 5), "the first copy's window")
        self.assertEqual(self.desk.exit_program(), 0)

    def test_minimise_hides_and_the_icon_brings_it_back(self):
        self.desk.start_program()
        wid = self.show_window()
        self.desk.run(["xdotool", "windowminimize", "--sync", str(wid)], check=False)
        self.assertTrue(wait_for(lambda: self.desk.main_window() is None, 5))
        wid = self.show_window()
        g = self.desk.geometry(wid)
        self.assertEqual((g["w"], g["h"]), (NARROW_WIDTH, HEIGHT))
        self.desk.exit_program()

    def test_first_menu_exit_with_no_files_writes_settings_and_empty_preset(self):
        self.desk.close()
        self.setUp(data_files=())
        self.desk.start_program()
        # Without an effects file the start-up says so once.
        self.assertTrue(self.desk.close_message_box("\u041e\u0448\u0438\u0431\u043a\u0430!"))
        time.sleep(0.5)  # a few cycles read the level and ARU sliders
        self.assertEqual(self.desk.exit_program(), 0)
        expected = "".join(f"OUT{i} = -1\r\n" for i in range(1, 19))
        expected += "KEY_LED = 0\r\nLPT_LED = 0\r\nPreset = \r\nLanguage = \r\nInvert = 0\r\n"
        self.assertEqual(self.desk.read("setting.dat").decode("cp1251"), expected)
        self.assertEqual(self.desk.read(".patt"),
                         b"Bright = 11\r\nStep = 40\r\nLevel = 35\r\nARU = 35\r\n"
                         b"EFFECT CMU = 0\r\nEFFECT SDU = 0\r\nEFFECT FILE = effect.sdu\r\n"
                         b"EFFECT DELAY = 0\r\n")

    def test_closing_the_window_stores_its_position_the_menu_exit_does_not(self):
        self.desk.write("setting.dat", "X_form = 100\r\nY_form = 120\r\n")
        self.desk.start_program()
        wid = self.show_window()
        self.desk.run(["xdotool", "windowmove", "--sync", str(wid), "300", "200"], check=False)
        time.sleep(0.5)
        moved = self.desk.read("setting.dat").decode()
        self.assertNotIn("X_form = 100\r\n", moved)
        # The window manager's close (WM_DELETE_WINDOW), once it lists the window.
        self.assertTrue(wait_for(lambda: self.desk.run(["wmctrl", "-c", "Orbilux"],
                                                       check=False).returncode == 0, 10))
        self.assertEqual(self.desk.program.wait(10), 0)
        closed = self.desk.read("setting.dat").decode()
        self.assertIn("Preset = \r\n", closed)
        x_closed = [l for l in closed.split("\r\n") if l.startswith("X_form")]
        self.assertEqual(len(x_closed), 1)

        # The menu exit leaves the position as the move handler wrote it.
        self.desk.write("setting.dat", "X_form = 77\r\nY_form = 66\r\n")
        self.desk.start_program()
        self.assertEqual(self.desk.exit_program(), 0)
        text = self.desk.read("setting.dat").decode()
        self.assertIn("X_form = 77\r\nY_form = 66\r\n", text)

    def test_sigterm_saves_and_exits_zero(self):
        self.desk.start_program()
        time.sleep(0.5)
        self.desk.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.desk.program.wait(10), 0)
        self.assertTrue(self.desk.exists("setting.dat"))
        self.assertTrue(self.desk.exists(".patt"))

    def test_signal_during_the_start_up_box_keeps_the_wiring_and_preset(self):
        # A logout while start-up's box about a missing effects file is open must not write
        # defaults over the stored settings: the exit waits until start-up has read them.
        self.desk.close()
        self.setUp(data_files=())
        self.desk.write("setting.dat", "OUT1 = 5\r\nKEY_LED = 1\r\nPreset = p\r\n")
        self.desk.write("p.patt", "Level = 42\r\nARU = 7\r\n")
        self.desk.start_program()
        box = "\u041e\u0448\u0438\u0431\u043a\u0430!"
        self.assertTrue(wait_for(lambda: self.desk.window_ids(box, visible_only=True), 10))
        for sig in (signal.SIGTERM, signal.SIGHUP):
            self.desk.program.send_signal(sig)
        time.sleep(0.5)
        self.assertTrue(self.desk.close_message_box(box))
        self.assertEqual(self.desk.program.wait(10), 0)
        settings = self.desk.read("setting.dat").decode("cp1251")
        self.assertIn("OUT1 = 5\r\n", settings)
        self.assertIn("KEY_LED = 1\r\n", settings)
        preset = self.desk.read("p.patt").decode("cp1251")
        self.assertIn("Level = 42\r\n", preset)
        self.assertIn("ARU = 7\r\n", preset)

    def test_autostart_buttons_add_and_remove_the_desktop_entry(self):
        self.desk.start_program()
        wid = self.show_window()
        self.desk.click(wid, *EXPAND_BUTTON)
        self.assertTrue(wait_for(lambda: self.desk.geometry(wid)["w"] == WIDE_WIDTH, 3))
        entry = os.path.join(self.desk.env["XDG_CONFIG_HOME"], "autostart", "Orbilux.desktop")
        self.desk.click(wid, *AUTOSTART_ADD)
        self.assertTrue(wait_for(lambda: os.path.exists(entry), 3))
        with open(entry) as f:
            text = f.read()
        self.assertIn(f'Exec="{self.desk.path("orbilux")}"', text.replace("\\\\", "\\"))
        self.assertIn(f"Path={self.desk.work}", text)
        self.desk.click(wid, *AUTOSTART_REMOVE)
        self.assertTrue(wait_for(lambda: not os.path.exists(entry), 3))
        self.desk.exit_program()


if __name__ == "__main__":
    unittest.main()
