# SPDX-License-Identifier: GPL-3.0-or-later
"""The windows' layout as the program builds it.

Read from the file that the build's layout_dump writes from the model's own tables (its path in
ORBILUX_LAYOUT_FILE, set by CTest), so no test keeps a copy of a coordinate that could drift.
Everything is in pixels of a window's client area.
"""

import json
import os

_PATH = os.environ.get("ORBILUX_LAYOUT_FILE", "")
if not _PATH:
    raise RuntimeError("ORBILUX_LAYOUT_FILE is not set: run the end-to-end tests through CTest")
with open(_PATH, encoding="ascii") as _f:
    _LAYOUT = json.load(_f)

NARROW_WIDTH = _LAYOUT["main"]["narrow"]
WIDE_WIDTH = _LAYOUT["main"]["wide"]
HEIGHT = _LAYOUT["main"]["height"]
TEXT_WINDOW = _LAYOUT["text_window"]
WIRING_WINDOW = _LAYOUT["wiring_window"]


def rect(name):
    """(x, y, w, h) of a named control of the main window, e.g. "mode_list"."""
    return tuple(_LAYOUT["controls"][name])


def centre(r):
    x, y, w, h = r
    return x + w // 2, y + h // 2


def click_xy(name):
    """Where a click on a named control of the main window lands: its centre."""
    return centre(rect(name))


def lamp_xy(channel):
    """A point inside the lamp rows of channel indicator `channel` (1..18)."""
    x, y, _, _ = _LAYOUT["indicators"][channel - 1]
    return x + 4, y + 10
