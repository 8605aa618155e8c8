# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as one window among others: with and without a notification area, a stored place
off the screen, the frame buttons it asks for, the keys of its windows, the user's lock keys."""

import os
import time
import unittest

from common import settings
from harness import Desktop, wait_for

AUTHORS = "\u0410\u0432\u0442\u043e\u0440\u044b"  # the built-in title of the authors' window

# _MOTIF_WM_HINTS: flags (functions and decorations given), functions, decorations.
MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 4, 8, 16, 32
MWM_FUNC_RESIZE = 2
MWM_DECOR_TITLE, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE, MWM_DECOR_RESIZEH = 8, 32, 64, 4


class DesktopTest(unittest.TestCase):
    def make(self, tray=True, **files):
        self.desk = Desktop(self.id().split(".")[-1], pulse=False, tray=tray, files=files)
        self.addCleanup(self.desk.close)
        self.desk.start_program(wait_tray=tray)

    def minimise_stays_listed(self, wid):
        self.desk.run(["xdotool", "windowminimize", "--sync", str(wid)], check=False)
        self.assertTrue(wait_for(lambda: self.desk.main_window() is None, 5))
        time.sleep(0.5)
        self.assertTrue(self.desk.managed("Orbilux"),
                        "the minimised window is no longer known to the window manager")
        self.desk.run(["wmctrl", "-a", "Orbilux"])
        self.assertIsNotNone(wait_for(self.desk.main_window, 5), "the window did not come back")

    def test_a_second_start_shows_the_first(self):
        self.make()
        self.assertIsNone(self.desk.main_window(), "with a tray the window starts hidden")
        # What the launcher gave is passed on, and what a second start may run beside the first.
        self.desk.env["DESKTOP_STARTUP_ID"] = "orbilux-test_TIME0"
        for args, says in ((["--version"], "orbilux"), (["--help"], "--list-sources")):
            r = self.desk.run([self.desk.path("orbilux"), *args], check=False)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn(says, r.stdout)
        # Hidden in the tray, then already shown: both times it is there afterwards.
        for _ in range(2):
            started = time.monotonic()
            r = self.desk.run([self.desk.path("orbilux")], check=False)
            self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
            self.assertLess(time.monotonic() - started, 5)
            self.assertIsNotNone(wait_for(self.desk.main_window, 5),
                                 "the running copy did not show its window")
        self.assertEqual(self.desk.exit_program(), 0)

    def test_the_icon_fills_the_trays_slot_at_each_height(self):
        # trayer gives its icons the panel's height less a border, and keeps the width asked.
        for height, side in ((24, 22), (48, 46)):
            with self.subTest(height=height):
                desk = Desktop(f"icon{height}", pulse=False, tray_height=height)
                self.addCleanup(desk.close)
                desk.start_program()
                icon = desk.tray_icon()
                size = lambda: tuple(desk.geometry(icon)[k] for k in ("w", "h"))
                self.assertTrue(wait_for(lambda: size() == (side, side), 5),
                                f"the icon's window is {size()}")
                time.sleep(0.3)  # drawn at the new size
                box = desk.drawn_box(icon)
                desk.screenshot(icon, os.path.join(desk.folder, "icon.png"))
                self.assertIsNotNone(box, "nothing drawn")
                x0, y0, x1, y1 = box
                # The round icon reaches to within a pixel or two of each edge: drawn at the
                # slot's size, not a small one in its middle.
                self.assertLessEqual(max(x0, y0, side - 1 - x1, side - 1 - y1), 2, box)
                desk.exit_program()

    def test_without_a_tray_the_windows_context_menu_is_the_tray_menu(self):
        self.make(tray=False)
        wid = wait_for(self.desk.main_window, 10)
        self.assertIsNotNone(wid, "without a tray the window shows at start")
        # A right click on the window's ground: the menu, ending with Exit, which ends the program.
        self.desk.click(wid, 90, 2, button=3)
        self.assertIsNotNone(wait_for(self.desk._menu_window, 5), "no menu opened")
        self.desk.run(["xdotool", "key", "Up", "Return"])
        self.assertEqual(self.desk.program.wait(10), 0)

    def test_without_a_tray_the_window_minimises_like_any_window(self):
        self.make(tray=False)
        wid = wait_for(self.desk.main_window, 10)
        self.assertIsNotNone(wid, "without a tray the window is shown at start")
        self.minimise_stays_listed(wid)
        self.assertEqual(self.desk.exit_program_by_close(), 0)

    def test_when_the_tray_goes_away_the_window_is_shown_and_minimises_to_the_wm(self):
        self.make()
        time.sleep(0.5)
        self.assertIsNone(self.desk.main_window())
        self.desk.stop_tray()
        wid = wait_for(self.desk.main_window, 5)
        self.assertIsNotNone(wid, "the hidden window was lost with the tray")
        self.minimise_stays_listed(wid)
        self.assertEqual(self.desk.exit_program_by_close(), 0)

    def test_a_window_stored_off_the_screen_comes_back_whole(self):
        self.make(**{"setting.dat": settings(X_form=3000, Y_form=100)})
        wid = self.desk.show_main()

        def inside():
            x, y, w, h = self.desk.frame(wid)
            return x >= 0 and y >= 0 and x + w <= 1024 and y + h <= 768
        self.assertTrue(wait_for(inside, 5), self.desk.frame(wid))
        time.sleep(0.5)
        # Brought on by the program, not moved by the user: the stored place stays.
        self.assertEqual(self.desk.exit_program(), 0)
        self.assertIn("X_form = 3000\r\n", self.desk.read("setting.dat").decode("cp1251"))

    def test_windows_ask_for_the_frame_buttons_they_have_and_info_keys_close(self):
        self.make()
        wid = self.desk.show_main()
        flags, functions, decorations = self.desk.cardinals(wid, "_MOTIF_WM_HINTS")[:3]
        self.assertEqual(flags & 3, 3)
        self.assertEqual(functions, MWM_FUNC_MOVE | MWM_FUNC_MINIMIZE | MWM_FUNC_CLOSE)
        self.assertTrue(decorations & MWM_DECOR_TITLE and decorations & MWM_DECOR_MINIMIZE)
        self.assertFalse(decorations & (MWM_DECOR_MAXIMIZE | MWM_DECOR_RESIZEH))

        for key in ("Escape", "Return", None):
            self.desk.menu(*Desktop.MENU_ABOUT)
            ids = wait_for(lambda: self.desk.window_ids(AUTHORS, visible_only=True), 5)
            self.assertTrue(ids)
            info = ids[0]
            flags, functions, decorations = self.desk.cardinals(info, "_MOTIF_WM_HINTS")[:3]
            self.assertEqual(flags & 3, 3)
            self.assertEqual(functions, MWM_FUNC_MOVE | MWM_FUNC_CLOSE)
            self.assertTrue(decorations & MWM_DECOR_TITLE)
            self.assertFalse(decorations & (MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE |
                                            MWM_DECOR_RESIZEH))
            if key is None:
                # A window manager that offers minimise anyway does not lose the window.
                self.desk.run(["xdotool", "windowminimize", str(info)], check=False)
                time.sleep(1.0)
                self.assertTrue(self.desk.window_ids(AUTHORS, visible_only=True),
                                "the information window was minimised out of sight")
                self.desk.click(info, 46 + 40, 317 + 12)
            else:
                self.desk.run(["xdotool", "windowactivate", "--sync", str(info)], check=False)
                time.sleep(0.2)
                self.desk.run(["xdotool", "key", key])
            self.assertTrue(wait_for(lambda: not self.desk.window_ids(AUTHORS, True), 3), key)
        self.assertEqual(self.desk.exit_program(), 0)

    def test_both_exits_leave_the_users_own_lock_keys(self):
        # The keyboard output stays off: the locks the user sets during the run are the user's.
        self.make(**{"setting.dat": settings(KEY_LED=0)})
        before = self.desk.lock_state()
        self.assertFalse(before["caps"])
        self.desk.run(["xdotool", "key", "Caps_Lock"])
        self.assertTrue(wait_for(lambda: self.desk.lock_state()["caps"], 3))
        self.assertEqual(self.desk.exit_program(), 0)
        self.assertTrue(self.desk.lock_state()["caps"], "the menu exit turned Caps Lock off")

        self.desk.start_program()
        self.desk.run(["xdotool", "key", "Num_Lock"])
        self.assertTrue(wait_for(lambda: self.desk.lock_state()["num"], 3))
        self.desk.show_main()
        self.assertEqual(self.desk.exit_program_by_close(), 0)
        after = self.desk.lock_state()
        self.assertTrue(after["num"] and after["caps"], f"the close exit changed them: {after}")


if __name__ == "__main__":
    unittest.main()
