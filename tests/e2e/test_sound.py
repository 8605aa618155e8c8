# SPDX-License-Identifier: GPL-3.0-or-later
"""Sound from a real PulseAudio server drives the lamps, the keyboard lamps and the hot keys."""

import time
import unittest

from common import EFFECTS, LED_COLORS, dark, lit, settings
from harness import Desktop, wait_for
from layout import WIDE_WIDTH, click_xy, lamp_xy

# A sine at 1000 Hz lies in band 10 (bins 128..191), that is channel 11.
TONE_HZ = 1000.0
TONE_CHANNEL = 11
EXPAND_BUTTON = click_xy("expand_button")
KEYBOARD_TOGGLE = click_xy("keyboard_toggle")


class SoundTest(unittest.TestCase):
    def make(self, **extra):
        keys = dict(Preset="t", Language="English", AudioSource="null.monitor")
        keys.update(extra)
        files = {"setting.dat": settings(**keys), "LedColor.dat": LED_COLORS,
                 "effect.sdu": EFFECTS,
                 "t.patt": settings(Level=35, ARU=35, **{"EFFECT CMU": 1, "EFFECT SDU": 0,
                                                          "EFFECT DELAY": 0})}
        self.desk = Desktop(self.id().split(".")[-1], files=files)
        self.addCleanup(self.desk.close)
        self.desk.start_program()
        self.wid = self.desk.show_main()

    def lamp(self, channel):
        return self.desk.pixel(self.wid, *lamp_xy(channel))

    def test_a_tone_lights_its_band_and_silence_darkens_it(self):
        self.make(**{f"fr{n}": 15 for n in range(1, 19)})
        self.assertTrue(dark(self.lamp(TONE_CHANNEL)))
        player = self.desk.play(6.0, TONE_HZ, dbfs=-12)
        self.assertTrue(wait_for(lambda: lit(self.lamp(TONE_CHANNEL)), 4),
                        f"lamp {TONE_CHANNEL} did not light: {self.lamp(TONE_CHANNEL)}")
        far = [self.lamp(c) for c in (1, 2, 3, 17, 18)]
        self.assertTrue(all(dark(p) for p in far), far)
        player.wait(15)
        self.assertTrue(wait_for(lambda: dark(self.lamp(TONE_CHANNEL)), 4))
        self.assertEqual(self.desk.exit_program(), 0)

    def test_keyboard_lamps_blink_with_the_music_and_are_restored(self):
        self.make(KEY_LED=1)
        before = self.desk.lock_state()
        # Long enough to go on through the switch-off below.
        self.desk.play(8.0, 200.0, dbfs=-10)
        seen = set()
        end = time.monotonic() + 4
        while time.monotonic() < end:
            s = self.desk.lock_state()
            seen.add((s["num"], s["caps"]))
            time.sleep(0.02)
        self.assertIn(True, {n for n, _ in seen}, "Num Lock never changed")
        self.assertIn(True, {c for _, c in seen}, "Caps Lock never changed")
        # Switching the output off puts the locks back while the music goes on.
        self.desk.click(self.wid, *EXPAND_BUTTON)
        self.assertTrue(wait_for(lambda: self.desk.geometry(self.wid)["w"] == WIDE_WIDTH, 3))
        self.desk.click(self.wid, *KEYBOARD_TOGGLE)
        time.sleep(0.3)
        for _ in range(10):
            s = self.desk.lock_state()
            self.assertEqual((s["num"], s["caps"]), (before["num"], before["caps"]))
            time.sleep(0.05)
        # On again, then the exit restores them too.
        self.desk.click(self.wid, *KEYBOARD_TOGGLE)
        self.desk.play(3.0, 200.0, dbfs=-10)
        time.sleep(1.0)
        self.assertEqual(self.desk.exit_program(), 0)
        after = self.desk.lock_state()
        self.assertEqual((after["num"], after["caps"]), (before["num"], before["caps"]))

    def test_shift_alt_f7_steps_the_mode(self):
        self.make()
        self.desk.run(["xdotool", "keydown", "shift", "alt", "F7"])
        time.sleep(0.12)
        self.desk.run(["xdotool", "keyup", "F7", "alt", "shift"])
        time.sleep(0.2)
        self.assertEqual(self.desk.exit_program(), 0)
        preset = self.desk.read("t.patt").decode()
        mode = int(preset.split("EFFECT CMU = ")[1].split("\r\n")[0])
        self.assertIn(mode, (2, 3, 4, 5), preset)


if __name__ == "__main__":
    unittest.main()
