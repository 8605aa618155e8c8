# SPDX-License-Identifier: GPL-3.0-or-later
"""The sound input a user chooses: the tray menu's sound-input submenu against real PulseAudio and
PipeWire servers with two null sinks, sources that go and come back, file replay without any
sound server, and the command line."""

import math
import os
import struct
import subprocess
import time
import unittest

from common import EFFECTS, LED_COLORS, dark, lit, settings
from layout import lamp_xy
from harness import PROGRAM_DIR, SAMPLE_RATE, Desktop, wait_for

TONE_HZ = 1000.0  # band 10, channel 11
TONE_CHANNEL = 11
# Sources in the server's order: null.monitor, a.monitor, b.monitor, each after "Default".
DOWN_TO_A = ("Down", "Down")
DOWN_TO_B = ("Down", "Down", "Down")


def preset_files(**setting_keys):
    keys = dict(Preset="t", Language="English", **{f"fr{n}": 15 for n in range(1, 19)})
    keys.update(setting_keys)
    return {"setting.dat": settings(**keys), "LedColor.dat": LED_COLORS, "effect.sdu": EFFECTS,
            "t.patt": settings(Level=35, ARU=35, **{"EFFECT CMU": 1, "EFFECT SDU": 0,
                                                     "EFFECT DELAY": 0})}


def audio_source(desk):
    for line in desk.read("setting.dat").decode("cp1251").split("\r\n"):
        if line.startswith("AudioSource = "):
            return line[len("AudioSource = "):]
    return None


class ChoosingTheSource:
    """The cases, run once per sound server (SOUND of the subclass)."""
    SOUND = None

    def make(self, **setting_keys):
        # A short folder name: socket paths must stay within 107 bytes.
        self.desk = Desktop(self.SOUND,
                            files=preset_files(**setting_keys), sound=self.SOUND)
        self.addCleanup(self.desk.close)
        self.sink_a = self.desk.load_sink("a", "SinkA")
        self.sink_b = self.desk.load_sink("b", "SinkB")
        self.desk.start_program()
        self.wid = self.desk.show_main()

    def lamp(self):
        return self.desk.pixel(self.wid, *lamp_xy(TONE_CHANNEL))

    def lights_with_tone_into(self, sink, timeout=4):
        player = self.desk.play(timeout + 1, TONE_HZ, dbfs=-12, sink=sink)
        try:
            return wait_for(lambda: lit(self.lamp()), timeout)
        finally:
            player.kill()
            player.wait(5)
            wait_for(lambda: dark(self.lamp()), 4)

    def stays_dark_with_tone_into(self, sink, seconds=2.5):
        player = self.desk.play(seconds + 1, TONE_HZ, dbfs=-12, sink=sink)
        try:
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                if lit(self.lamp()):
                    return False
                time.sleep(0.1)
            return True
        finally:
            player.kill()
            player.wait(5)

    def test_choosing_the_second_monitor_moves_capture_and_is_saved_at_once(self):
        self.make(AudioSource="a.monitor")
        self.assertTrue(self.lights_with_tone_into("a"), "the first source was not heard")
        self.desk.menu(*Desktop.MENU_SOUND, *DOWN_TO_B, "Return")
        self.assertTrue(wait_for(lambda: audio_source(self.desk) == "b.monitor", 3),
                        self.desk.read("setting.dat"))
        self.assertTrue(self.stays_dark_with_tone_into("a"), "the old source is still heard")
        self.assertTrue(self.lights_with_tone_into("b"), "the chosen source is not heard")

        # Its sink unloaded: silence, even with sound in the other sink; loaded again: heard.
        self.desk.unload_module(self.sink_b)
        self.assertTrue(self.stays_dark_with_tone_into("a"))
        self.desk.load_sink("b", "SinkB")
        self.assertTrue(self.lights_with_tone_into("b", timeout=6), "b was not heard again")

        # "Default" removes the key; the menu again lists a (second source) to pick.
        self.desk.menu(*Desktop.MENU_SOUND, "Return")
        self.assertTrue(wait_for(lambda: audio_source(self.desk) is None, 3))
        self.desk.menu(*Desktop.MENU_SOUND, *DOWN_TO_A, "Return")
        self.assertTrue(wait_for(lambda: audio_source(self.desk) == "a.monitor", 3))
        self.assertEqual(self.desk.exit_program(), 0)
        self.assertEqual(audio_source(self.desk), "a.monitor")  # the exit keeps the choice

    def test_a_source_not_there_yet_is_silence_until_it_appears(self):
        self.make(AudioSource="late.monitor")
        self.assertTrue(self.stays_dark_with_tone_into("null"), "the default was recorded")
        self.assertTrue(self.stays_dark_with_tone_into("a"))
        self.desk.load_sink("late")
        self.assertTrue(self.lights_with_tone_into("late", timeout=6))
        self.assertEqual(self.desk.exit_program(), 0)


    def test_source_option_records_for_one_run_and_leaves_the_setting(self):
        self.desk = Desktop(self.SOUND, files=preset_files(AudioSource="a.monitor"),
                            sound=self.SOUND)
        self.addCleanup(self.desk.close)
        self.desk.load_sink("a", "SinkA")
        self.desk.load_sink("b", "SinkB")
        self.desk.start_program(args=["--source", "b.monitor"])
        self.wid = self.desk.show_main()
        self.assertTrue(self.lights_with_tone_into("b"))
        self.assertTrue(self.stays_dark_with_tone_into("a"))
        self.assertEqual(self.desk.exit_program(), 0)
        self.assertEqual(audio_source(self.desk), "a.monitor")

    def test_lights_in_step_reads_the_server_and_the_exit_leaves_the_settings_alone(self):
        self.desk = Desktop(self.SOUND, data_files=("effect.sdu", "English.lng"),
                            files=preset_files(AudioSource="a.monitor"), sound=self.SOUND)
        self.addCleanup(self.desk.close)
        self.desk.load_sink("a", "SinkA")
        self.desk.env["ORBILUX_LOG"] = "info"
        self.desk.start_program()
        # An idle null sink has no speaker's latency (PulseAudio: nearly 2 s; PipeWire: 0): the
        # program says so once and holds nothing back.
        log = os.path.join(self.desk.folder, "program.log")

        def said():
            with open(log, "rb") as f:
                return f.read().decode("utf-8", "replace").count("no usable latency")
        self.assertTrue(wait_for(lambda: said() == 1, 5), "no line about the server's figure")
        self.desk.menu(*Desktop.MENU_LIGHTS_IN_STEP)
        self.assertTrue(wait_for(lambda: self.desk.window_ids("Sound and lights in step"), 5),
                        "no Sound and lights in step window")
        self.desk.play(2.0, TONE_HZ, dbfs=-12, sink="a").wait(10)
        self.assertEqual(said(), 1)
        self.assertEqual(self.desk.exit_program(), 0)
        self.assertNotIn(b"LightDelay", self.desk.read("setting.dat"))

class PulseAudioSource(ChoosingTheSource, unittest.TestCase):
    SOUND = "pulseaudio"


class PipeWireSource(ChoosingTheSource, unittest.TestCase):
    SOUND = "pipewire"


def write_wav(path, seconds, frequency):
    n = int(seconds * SAMPLE_RATE)
    amp = 0.5 * 32767
    data = b"".join(struct.pack("<h", int(amp * math.sin(2 * math.pi * frequency * i /
                                                         SAMPLE_RATE))) for i in range(n))
    header = (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, 1, SAMPLE_RATE, SAMPLE_RATE * 2, 2, 16) +
              b"data" + struct.pack("<I", len(data)))
    with open(path, "wb") as f:
        f.write(header + data)


class Replay(unittest.TestCase):
    def test_a_tone_file_lights_its_band_with_no_sound_server(self):
        desk = Desktop("replay", files=preset_files(), pulse=False)
        self.addCleanup(desk.close)
        write_wav(desk.path("tone.wav"), 2.0, TONE_HZ)
        desk.start_program(args=["--input", "tone.wav"])
        wid = desk.show_main()
        self.assertTrue(wait_for(lambda: lit(desk.pixel(wid, *lamp_xy(TONE_CHANNEL))), 5))
        far = [desk.pixel(wid, *lamp_xy(c)) for c in (1, 2, 3, 17, 18)]
        self.assertTrue(all(dark(p) for p in far), far)
        self.assertEqual(desk.exit_program(), 0)

    def test_a_corrupt_file_or_a_fifo_exits_2_with_its_message_and_writes_nothing(self):
        desk = Desktop("corrupt", files=preset_files(), pulse=False, tray=False)
        self.addCleanup(desk.close)
        desk.write("bad.wav", b"RIFF\x10\0\0\0WAVEnot sound at all")
        # A FIFO no one writes to: once a wait for good. Outside the folder compared below.
        fifo = os.path.join(desk.folder, "pipe.wav")
        os.mkfifo(fifo)
        before = {f: desk.read(f) for f in os.listdir(desk.work)}
        runtime_before = os.listdir(desk.env["XDG_RUNTIME_DIR"])
        for path in ("bad.wav", fifo):
            with self.subTest(path=path):
                r = subprocess.run([desk.path("orbilux"), "--input", path], cwd=desk.work,
                                   env=desk.env, capture_output=True, text=True, timeout=20)
                self.assertEqual(r.returncode, 2)
                self.assertIn("cannot read the sound file " + path, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertEqual({f: desk.read(f) for f in os.listdir(desk.work)}, before)
                self.assertEqual(os.listdir(desk.env["XDG_RUNTIME_DIR"]), runtime_before)


class CommandLine(unittest.TestCase):
    """Each option without any display: exit code, which stream, what it says; no file touched,
    no single-instance lock taken."""

    CASES = [
        # args, exit code, text on stdout, text on stderr
        (["--help"], 0, "Usage: orbilux", None),
        (["--version"], 0, "orbilux 2.14\n", None),
        (["--list-sources"], 0, "a.monitor\tMonitor of SinkA\n", None),
        (["--frobnicate"], 2, None, "unknown option --frobnicate"),
        (["--input"], 2, None, "option --input needs an argument"),
        (["--source"], 2, None, "option --source needs an argument"),
        (["stray"], 2, None, "unexpected argument stray"),
    ]

    def test_cases(self):
        desk = Desktop("cli", files=preset_files(), tray=False)
        self.addCleanup(desk.close)
        desk.load_sink("a", "SinkA")
        env = dict(desk.env)
        env.pop("DISPLAY")
        before = {f: desk.read(f) for f in os.listdir(desk.work)}
        for args, code, out, err in self.CASES:
            with self.subTest(args=args):
                r = subprocess.run([desk.path("orbilux"), *args], cwd=desk.work, env=env,
                                   capture_output=True, text=True, timeout=20)
                self.assertEqual(r.returncode, code, r.stderr)
                if out is not None:
                    self.assertIn(out, r.stdout)
                    self.assertEqual(r.stderr, "")
                if err is not None:
                    self.assertIn(err, r.stderr)
                    self.assertIn("Usage: orbilux", r.stderr)
                    self.assertEqual(r.stdout, "")
                self.assertEqual({f: desk.read(f) for f in os.listdir(desk.work)}, before)
                self.assertNotIn("Orbilux.lock", os.listdir(env["XDG_RUNTIME_DIR"]))


if __name__ == "__main__":
    unittest.main()
