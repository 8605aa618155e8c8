# SPDX-License-Identifier: GPL-3.0-or-later
"""The program in a Wayland session: a headless sway (run as the unprivileged user nobody, as a
compositor refuses to run as root) with waybar as the tray host, on a private session bus; and
the start without any display."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from common import settings
from dbus_helpers import DEBIAN_PYTHON, bus_call, menu_items
from harness import PROGRAM_DIR, wait_for

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data"))
import make_data  # noqa: E402  (the shipped texts, as the language files have them)

HERE = os.path.dirname(os.path.abspath(__file__))

ENGLISH = dict(make_data.ENGLISH)
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
# A sanitizer build's options (suppressions for system libraries) reach the program here too.
SANITIZER_OPTIONS = {k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")}
# Root's private bus, open to nobody's clients too.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
WAYBAR_CONFIG = {"layer": "top", "position": "top", "height": 26, "modules-right": ["tray"],
                 "tray": {"icon-size": 22}}
WATCHER = "org.kde.StatusNotifierWatcher"


class SwaySession:
    """sway with the headless backend in a folder of nobody's, and what runs in it."""

    def __init__(self, name, waybar=True):
        self.procs = []
        self.folder = tempfile.mkdtemp(prefix=f"orbilux-wayland-{name}-")
        os.chmod(self.folder, 0o755)
        self.runtime = os.path.join(self.folder, "runtime")
        self.work = os.path.join(self.folder, "program")
        for sub in (self.runtime, self.work, os.path.join(self.folder, "home")):
            os.makedirs(sub, mode=0o700)
            shutil.chown(sub, "nobody", "nogroup")
        for f in ("orbilux", "effect.sdu", "English.lng"):
            self.copy(os.path.join(PROGRAM_DIR, f), f)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "HOME": os.path.join(self.folder, "home"),
                    "XDG_RUNTIME_DIR": self.runtime,
                    "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                    "WLR_LIBINPUT_NO_DEVICES": "1", "LANG": "C.UTF-8", **SANITIZER_OPTIONS}
        try:
            self._start_bus()
            config = os.path.join(self.folder, "sway.conf")
            with open(config, "w", encoding="utf-8") as f:
                f.write("output HEADLESS-1 resolution 1280x800\nxwayland disable\n")
            self.spawn(AS_NOBODY + ["sway", "-c", config], "sway")
            if not wait_for(lambda: self._sway_socket(), 15):
                raise RuntimeError("sway did not start: " + self.read_log("sway"))
            self.env["WAYLAND_DISPLAY"] = "wayland-1"
            self.env["SWAYSOCK"] = self._sway_socket()
            if waybar:
                bar = os.path.join(self.folder, "waybar.json")
                with open(bar, "w", encoding="utf-8") as f:
                    json.dump(WAYBAR_CONFIG, f)
                self.spawn(AS_NOBODY + ["waybar", "-c", bar], "waybar")
                if not wait_for(lambda: WATCHER in (bus_call(self, "names", check=False) or []),
                                15):
                    raise RuntimeError("waybar's tray did not start: " + self.read_log("waybar"))
        except Exception:
            self.close()
            raise

    def copy(self, source, name):
        target = os.path.join(self.work, name)
        shutil.copy2(source, target)
        shutil.chown(target, "nobody", "nogroup")

    def write(self, name, content):
        target = os.path.join(self.work, name)
        with open(target, "wb") as f:
            f.write(content.encode("cp1251"))
        shutil.chown(target, "nobody", "nogroup")

    def read(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

    def _start_bus(self):
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(BUS_CONFIG)
        self.spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile",
                    "--print-address"], "dbus-daemon")
        found = wait_for(lambda: next((ln.strip() for ln in self.read_log("dbus-daemon")
                                       .splitlines() if ln.startswith("unix:")), None), 10)
        if not found:
            raise RuntimeError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = found

    def _sway_socket(self):
        names = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        ready = os.path.exists(os.path.join(self.runtime, "wayland-1"))
        return os.path.join(self.runtime, names[0]) if names and ready else None

    def spawn(self, args, log_name, env=None, cwd=None):
        log = open(os.path.join(self.folder, log_name + ".log"), "ab")
        p = subprocess.Popen(args, env=env or self.env, cwd=cwd, stdin=subprocess.DEVNULL,
                             stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.procs.append(p)
        return p

    def read_log(self, log_name):
        try:
            with open(os.path.join(self.folder, log_name + ".log"), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def start_pulse(self):
        """A PulseAudio of nobody's with a null sink; the program and pactl find it."""
        runtime = os.path.join(self.folder, "pulse")
        os.makedirs(runtime, mode=0o700)
        shutil.chown(runtime, "nobody", "nogroup")
        socket = os.path.join(runtime, "native")
        self.spawn(AS_NOBODY + ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                "--disable-shm=yes", "--use-pid-file=no", "--system=no",
                                "-L", "module-null-sink sink_name=null",
                                "-L", f"module-native-protocol-unix socket={socket} "
                                "auth-anonymous=1"],
                   "pulseaudio", env={**self.env, "PULSE_RUNTIME_PATH": runtime,
                                      "PULSE_STATE_PATH": runtime})
        self.env["PULSE_SERVER"] = "unix:" + socket
        if not wait_for(lambda: subprocess.run(["pactl", "info"], env=self.env,
                                               capture_output=True).returncode == 0, 15):
            raise RuntimeError("PulseAudio did not start: " + self.read_log("pulseaudio"))

    def start_pointer(self):
        """A virtual pointer (the headless output has no input devices); `point` drives it."""
        self.pointer = subprocess.Popen(
            AS_NOBODY + [DEBIAN_PYTHON, os.path.join(HERE, "virtual_pointer.py"), "1280", "800"],
            env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            start_new_session=True)
        self.procs.append(self.pointer)
        if self.pointer.stdout.readline().strip() != "ready":
            raise RuntimeError("the virtual pointer was refused")

    def point(self, *commands):
        for command in commands:
            self.pointer.stdin.write(command + "\n")
            self.pointer.stdin.flush()
            if self.pointer.stdout.readline().strip() != "ok":
                raise RuntimeError(f"the virtual pointer did not do {command}")

    def screen(self):
        """The output as rows of (r, g, b), through grim."""
        path = os.path.join(self.runtime, "screen.png")
        subprocess.run(AS_NOBODY + ["grim", path], env=self.env, check=True, timeout=10)
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                             capture_output=True, timeout=10).stdout
        return [[tuple(raw[(y * 1280 + x) * 3:(y * 1280 + x) * 3 + 3]) for x in range(1280)]
                for y in range(800)]

    def start_program(self, **env):
        self.program = self.spawn(AS_NOBODY + [os.path.join(self.work, "orbilux")], "program",
                                  env={**self.env, "ORBILUX_LOG": "info", **env}, cwd=self.work)
        return self.program

    def windows(self):
        """sway's views: (app_id, shell, name) of each."""
        r = subprocess.run(AS_NOBODY + ["swaymsg", "-s", self.env["SWAYSOCK"], "-t", "get_tree"],
                           env=self.env, capture_output=True, text=True, timeout=10)
        if r.returncode != 0:
            return []
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("shell"):
                found.append((node.get("app_id"), node.get("shell"), node.get("name")))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(r.stdout))
        return found

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, 15)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, 9)
                p.wait(5)
        if os.environ.get("ORBILUX_KEEP_E2E") != "1":
            shutil.rmtree(self.folder, ignore_errors=True)


class SwayTest(unittest.TestCase):
    def test_a_native_client_with_its_app_id_whose_tray_and_dialogs_work(self):
        # DISPLAY names an X server that is not there: Wayland is taken all the same.
        s = SwaySession("native")
        self.addCleanup(s.close)
        s.write("setting.dat", settings(Language="English", X_form=300, Y_form=200))
        s.start_program(DISPLAY=":93")
        items = wait_for(lambda: bus_call(s, "property", WATCHER, "/StatusNotifierWatcher",
                                          WATCHER, "RegisteredStatusNotifierItems",
                                          check=False), 15)
        self.assertTrue(items, "the icon never reached waybar's tray:\n" + s.read_log("program"))
        service = items[0].split("/")[0]
        menu = bus_call(s, "property", service, "/StatusNotifierItem",
                        "org.kde.StatusNotifierItem", "Menu")
        bus_call(s, "item", service, "Activate")
        main = wait_for(lambda: [w for w in s.windows() if w[2] == "Orbilux"], 10)
        self.assertEqual(main, [("orbilux", "xdg_shell", "Orbilux")], s.windows())
        log = s.read_log("program")
        self.assertIn("display: a native Wayland client", log)
        self.assertNotIn("XWayland", log)

        # About, from the tray menu, opens as a window of its own and closes again.
        layout = menu_items(bus_call(s, "layout", service, menu)[1])
        help_menu = next(c for c in layout["children"] if c["label"] == ENGLISH["ac2"])
        about = next(c for c in help_menu["children"] if c["label"] == ENGLISH["ac5"])
        bus_call(s, "click", service, menu, about["id"])
        opened = wait_for(lambda: [w for w in s.windows() if w[2] != "Orbilux"], 10)
        self.assertTrue(opened, "About did not open")
        self.assertEqual(opened[0][0], "orbilux")
        subprocess.run(AS_NOBODY + ["swaymsg", "-s", s.env["SWAYSOCK"],
                                    f'[title="{opened[0][2]}"] kill'], env=s.env, check=True,
                       capture_output=True, timeout=10)
        self.assertTrue(wait_for(lambda: len(s.windows()) == 1, 10), s.windows())

        exit_item = next(c for c in layout["children"] if c["label"] == ENGLISH["ac7"])
        bus_call(s, "click", service, menu, exit_item["id"])
        self.assertEqual(s.program.wait(10), 0)
        # What the compositor reports is no position: the one stored stays for X11's next run.
        saved = s.read("setting.dat")
        self.assertIn(b"Language = English", saved)
        self.assertIn(b"X_form = 300\r\nY_form = 200\r\n", saved)


def white_box(screen, x, y):
    """The menu popup (white ground) around the point x, y, on a row without text: left, top,
    right, bottom."""
    row, white = screen[y], lambda p: min(p) >= 250  # noqa: E731
    left, right = x, x
    while left > 0 and white(row[left - 1]):
        left -= 1
    while right < 1279 and white(row[right + 1]):
        right += 1
    column = [screen[j][left + 2] for j in range(800)]
    top, bottom = y, y
    while top > 0 and white(column[top - 1]):
        top -= 1
    while bottom < 799 and white(column[bottom + 1]):
        bottom += 1
    return left, top, right, bottom


class WaybarMenuTest(unittest.TestCase):
    def test_a_source_that_comes_while_sound_input_is_open_leaves_it_drawn_whole(self):
        s = SwaySession("menu")
        self.addCleanup(s.close)
        s.start_pulse()
        s.write("setting.dat", settings(Language="English"))
        s.start_program()
        items = wait_for(lambda: bus_call(s, "property", WATCHER, "/StatusNotifierWatcher",
                                          WATCHER, "RegisteredStatusNotifierItems",
                                          check=False), 15)
        self.assertTrue(items, s.read_log("program"))
        service = items[0].split("/")[0]
        menu = bus_call(s, "property", service, "/StatusNotifierItem",
                        "org.kde.StatusNotifierItem", "Menu")
        exported = lambda: [c["label"] for c in menu_items(  # noqa: E731
            bus_call(s, "layout", service, menu)[1])["children"][4]["children"] if c["visible"]]
        s.start_pointer()
        icon = (1268, 13)  # waybar's tray at the right end of its 26 px bar

        def shown_at(x, y):
            """The screen once a menu's white ground is at x, y."""
            screen = wait_for(lambda: (lambda sc: sc if min(sc[y][x]) >= 250 else None)(
                s.screen()), 10, 0.2)
            self.assertTrue(screen, f"no menu at {x}, {y}")
            return screen

        def open_sound_input():
            s.point(f"move {icon[0]} {icon[1]}", "press right", "release right")
            # The menu opens under the icon; Sound input is its fifth item, 24 px apart.
            left, top, _, _ = white_box(shown_at(icon[0] - 60, 40), icon[0] - 60, 40)
            row = top + 14 + 4 * 24
            s.point(f"move {left + 60} {row}")
            # It opens to the left, at the screen's end; looked at above its first item's text.
            screen = shown_at(left - 20, row - 12)
            time.sleep(0.5)  # drawn whole
            screen = s.screen()
            return screen, white_box(screen, left - 20, row - 12)
        screen, box = open_sound_input()
        rows = lambda sc, b: [r[b[0]:b[2] + 1] for r in sc[b[1]:b[3] + 1]]  # noqa: E731
        before = rows(screen, box)
        height = box[3] - box[1]
        self.assertGreater(height, 30, "Sound input did not open with Default and a source")

        subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=extra",
                        "sink_properties=device.description=Extra"], env=s.env, check=True,
                       capture_output=True, timeout=10)
        time.sleep(1.5)
        self.assertTrue(rows(s.screen(), box) == before, "the open submenu was redrawn wrongly")

        self.assertEqual(len(exported()), 2, "changed while open")

        # Closed and opened again, it is one item taller and drawn whole.
        s.point("move 640 600", "press left", "release left")
        self.assertTrue(wait_for(lambda: len(exported()) == 3, 10), "not added at the close")
        time.sleep(1.5)  # waybar has read the new layout
        _, again = open_sound_input()
        self.assertEqual(again[3] - again[1], height + 24, (box, again))


class NoDisplayTest(unittest.TestCase):
    def test_neither_display_answers_one_line_and_exit_code_one(self):
        folder = tempfile.mkdtemp(prefix="orbilux-nodisplay-")
        self.addCleanup(shutil.rmtree, folder, True)
        runtime = os.path.join(folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        shutil.copy2(os.path.join(PROGRAM_DIR, "orbilux"), folder)
        shutil.copy2(os.path.join(PROGRAM_DIR, "effect.sdu"), folder)
        env = {"PATH": os.environ.get("PATH", ""), "HOME": folder, "XDG_RUNTIME_DIR": runtime,
               "WAYLAND_DISPLAY": "wayland-9", "DISPLAY": ":97", "XDG_SESSION_TYPE": "wayland",
               **SANITIZER_OPTIONS}
        r = subprocess.run([os.path.join(folder, "orbilux")], cwd=folder, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
        self.assertEqual(r.returncode, 1, r.stderr)
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), 1, r.stderr)
        self.assertIn("neither the Wayland display (WAYLAND_DISPLAY wayland-9) nor the X display "
                      "(DISPLAY :97) answers", lines[0])


if __name__ == "__main__":
    unittest.main()
