# SPDX-License-Identifier: GPL-3.0-or-later
"""Files that several end-to-end tests start from."""

# Lamps: off black, every channel lit pure red (red is the low byte of a stored colour).
LED_COLORS = "0 = 0\r\n" + "".join(f"{n} = 255\r\n" for n in range(1, 19))

# One language ("English"): an all-off entry, an all-on entry, the random choice.
EFFECTS = ("English\r\nOff\r\n000000000000000000\r\n"
           "English\r\nFull\r\nspeed=0\r\n111111111111111111\r\n"
           "English\r\nRandom\r\n")


def settings(**keys):
    return "".join(f"{k} = {v}\r\n" for k, v in keys.items())


def lit(pixel):
    return pixel[0] > 200 and pixel[1] < 60 and pixel[2] < 60


def dark(pixel):
    return max(pixel) < 40
