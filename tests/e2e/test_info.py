# SPDX-License-Identifier: GPL-3.0-or-later
"""The information windows open from the tray menu with their titles, texts and pictures."""

import os
import time
import unittest

from common import settings
from harness import Desktop, wait_for
from layout import TEXT_WINDOW, WIRING_WINDOW, centre


class InfoTest(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop(self.id().split(".")[-1], pulse=False,
                            data_files=("effect.sdu", "English.lng", "English_avtori.rtf",
                                        "English_spravka.rtf",
                                        "English_histori.rtf"),
                            files={"setting.dat": settings(Language="English")})
        self.addCleanup(self.desk.close)
        self.desk.start_program()

    def open(self, walk, title):
        self.desk.menu(*walk)
        ids = wait_for(lambda: self.desk.window_ids(title, visible_only=True), 5)
        self.assertTrue(ids, f"no window titled {title}")
        return ids[0]

    def distinct_colours(self, wid, x, y, w, h):
        out = self.desk.run(["import", "-window", str(wid), "-crop", f"{w}x{h}+{x}+{y}",
                             "-format", "%k", "info:"]).stdout
        return int(out.strip() or 0)

    def test_text_windows_show_logo_and_text_and_close_with_ok(self):
        for walk, title in ((Desktop.MENU_ABOUT, "Authors"), (Desktop.MENU_SETTINGS, "Settings"),
                            (Desktop.MENU_HISTORY, "History")):
            wid = self.open(walk, title)
            g = self.desk.geometry(wid)
            self.assertEqual((g["w"], g["h"]), (TEXT_WINDOW["width"], TEXT_WINDOW["height"]),
                             title)
            self.assertGreater(self.distinct_colours(wid, *TEXT_WINDOW["picture"]), 20, "logo")
            # The upper part of the text, inside the view's frame and margins.
            x, y, w, _ = TEXT_WINDOW["text"]
            self.assertGreater(self.distinct_colours(wid, x + 8, y + 4, w - 22, 200), 2, "text")
            self.desk.screenshot(wid, os.path.join(self.desk.folder, f"{title}.png"))
            self.desk.click(wid, *centre(TEXT_WINDOW["ok"]))
            self.assertTrue(wait_for(lambda: not self.desk.window_ids(title, True), 3), title)
        self.assertEqual(self.desk.exit_program(), 0)

    def test_opening_twice_keeps_one_window_and_wiring_shows_its_picture(self):
        self.open(Desktop.MENU_ABOUT, "Authors")
        self.open(Desktop.MENU_ABOUT, "Authors")
        time.sleep(0.3)
        self.assertEqual(len(self.desk.window_ids("Authors", visible_only=True)), 1)
        wid = self.open(Desktop.MENU_WIRING, "LPT light-music wiring")
        g = self.desk.geometry(wid)
        self.assertEqual((g["w"], g["h"]), (WIRING_WINDOW["width"], WIRING_WINDOW["height"]))
        self.assertGreater(self.distinct_colours(wid, *WIRING_WINDOW["picture"]), 8)
        self.desk.click(wid, *centre(WIRING_WINDOW["ok"]))
        self.assertTrue(wait_for(lambda: not self.desk.window_ids("LPT light-music wiring",
                                                                  True), 3))
        self.assertEqual(self.desk.exit_program(), 0)


if __name__ == "__main__":
    unittest.main()
