# SPDX-License-Identifier: GPL-3.0-or-later
"""Files in the working folder as a user's folder may hold them: an effects file that is a FIFO or
far too large, and temporary files left behind by a crash."""

import os
import signal
import unittest

from common import settings
from harness import Desktop, wait_for

ERROR_TITLE = "\u041e\u0448\u0438\u0431\u043a\u0430!"  # the effects-file error box


class FilesTest(unittest.TestCase):
    def make(self, **kw):
        self.desk = Desktop(self.id().split(".")[-1], pulse=False, **kw)
        self.addCleanup(self.desk.close)

    def start_with_one_error_box(self):
        """The start-up reports the unreadable effects file once and goes on to run."""
        self.desk.start_program(wait_tray=False)
        self.assertTrue(self.desk.close_message_box(ERROR_TITLE),
                        "no error box for the unreadable effects file")
        self.assertTrue(wait_for(self.desk.tray_icon, 15))
        self.assertFalse(self.desk.window_ids(ERROR_TITLE, visible_only=True))
        # Signals are read again: a logout ends it normally.
        self.desk.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.desk.program.wait(10), 0)

    def test_an_effects_file_that_is_a_fifo_is_refused_not_waited_on(self):
        self.make(data_files=())
        os.mkfifo(self.desk.path("effect.sdu"))
        self.start_with_one_error_box()

    def test_an_oversized_effects_file_is_refused(self):
        self.make(data_files=())
        entry = b"English\r\nAll on\r\n" + b"111111111111111111\r\n" * (17 << 16)  # 17 MiB
        self.desk.write("effect.sdu", entry)
        self.start_with_one_error_box()

    def test_temporaries_left_by_a_crash_are_removed_at_start(self):
        self.make(files={"setting.dat": settings(Invert=1)})
        stale = [".setting.dat.123456~", ".Default.patt.42~", ".LedColor.dat.7~"]
        kept = ["notes.txt~", ".keep~", ".setting.dat.1234567~", "mine.12~"]
        for name in stale + kept:
            self.desk.write(name, "half a file")
        self.desk.start_program()
        self.assertTrue(wait_for(lambda: not any(self.desk.exists(n) for n in stale), 5),
                        [n for n in stale if self.desk.exists(n)])
        for name in kept:
            self.assertTrue(self.desk.exists(name), name)
        self.assertEqual(self.desk.exit_program(), 0)
        # The settings were read and saved as ever, and the save left nothing behind.
        self.assertIn(b"Invert = 1\r\n", self.desk.read("setting.dat"))
        left = sorted(n for n in os.listdir(self.desk.work) if n.endswith("~"))
        self.assertEqual(left, sorted(kept))


if __name__ == "__main__":
    unittest.main()
