# SPDX-License-Identifier: GPL-3.0-or-later
"""Languages, effects and presets chosen in the running program's lists."""

import os
import time
import unittest

from common import EFFECTS, LED_COLORS, lit, settings
from harness import Desktop, wait_for
from layout import WIDE_WIDTH, click_xy, lamp_xy, rect

EXPAND_BUTTON = click_xy("expand_button")
MODE_LIST = click_xy("mode_list")
EFFECT_LIST = click_xy("effect_list")
PRESET_LIST = click_xy("preset_list")
LANGUAGE_LIST = click_xy("language_list")


class SettingsTest(unittest.TestCase):
    def make(self, data_files=("effect.sdu",), **files):
        self.desk = Desktop(self.id().split(".")[-1], data_files=data_files, files=files,
                            pulse=False)
        self.addCleanup(self.desk.close)
        self.desk.start_program()
        self.wid = self.desk.show_main()

    def choose(self, place, index_now, index_wanted):
        self.desk.choose(self.wid, place, index_now, index_wanted)

    def expand(self):
        self.desk.click(self.wid, *EXPAND_BUTTON)
        self.assertTrue(wait_for(lambda: self.desk.geometry(self.wid)["w"] == WIDE_WIDTH, 3))

    def crop(self, x, y, w, h):
        return self.desk.crop(self.wid, x, y, w, h)

    def test_choosing_english_renames_the_modes_and_rewrites_settings(self):
        self.make(data_files=("effect.sdu", "Russian.lng", "English.lng"),
                  **{"setting.dat": settings(Language="Russian", Preset="t"),
                     "t.patt": settings(**{"EFFECT CMU": 1})})
        self.expand()
        languages = [f[:-4] for f in os.listdir(self.desk.work) if f.endswith(".lng")]
        mode_before = self.crop(*rect("mode_list"))
        self.choose(LANGUAGE_LIST, languages.index("Russian"), languages.index("English"))
        self.assertTrue(wait_for(lambda: "Language = English\r\n" in
                                 self.desk.read("setting.dat").decode("cp1251"), 3))
        self.assertTrue(wait_for(lambda: self.crop(*rect("mode_list")) != mode_before, 3),
                        "the mode list still shows the Russian name")
        self.assertEqual(self.desk.exit_program(), 0)

    def test_choosing_an_effect_lights_its_pattern_while_quiet(self):
        self.make(**{"setting.dat": settings(Language="English"), "LedColor.dat": LED_COLORS,
                     "effect.sdu": EFFECTS})
        time.sleep(0.3)
        self.assertFalse(lit(self.desk.pixel(self.wid, *lamp_xy(1))))
        self.choose(EFFECT_LIST, 0, 1)
        self.assertTrue(wait_for(lambda: all(lit(self.desk.pixel(self.wid, *lamp_xy(c)))
                                             for c in (1, 9, 18)), 3))
        self.assertEqual(self.desk.exit_program(), 0)

    def test_preset_change_writes_the_old_preset_before_reading_the_new(self):
        self.make(**{"A.patt": "Level = 10\r\n", "B.patt": "Level = 50\r\nStep = 7\r\n",
                     "setting.dat": settings(Preset="A")})
        self.expand()
        presets = [f[:-5] for f in os.listdir(self.desk.work) if f.endswith(".patt")]
        b_before = self.desk.read("B.patt")
        self.choose(PRESET_LIST, presets.index("A"), presets.index("B"))
        # A's file now holds every preset key as the bars stood (its missing keys read as 0).
        self.assertEqual(self.desk.read("A.patt"),
                         b"Level = 10\r\nBright = 0\r\nStep = 0\r\nARU = 1\r\nEFFECT CMU = 0\r\n"
                         b"EFFECT SDU = 0\r\nEFFECT FILE = effect.sdu\r\nEFFECT DELAY = 2\r\n")
        self.assertEqual(self.desk.read("B.patt"), b_before)
        self.assertEqual(self.desk.exit_program(), 0)
        b = self.desk.read("B.patt").decode()
        self.assertIn("Level = 50\r\n", b)
        self.assertIn("Step = 7\r\n", b)
        self.assertIn("Preset = B\r\n", self.desk.read("setting.dat").decode())


if __name__ == "__main__":
    unittest.main()
