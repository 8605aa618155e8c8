# SPDX-License-Identifier: GPL-3.0-or-later
"""The tray menu in GNOME Shell's own AppIndicator host: a headless GNOME Shell with the
extension switched on through a keyfile settings backend, on a private session bus and a private
bus in place of the system bus. The menus are opened and read through the shell's Eval, which it
answers in unsafe mode only."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from dbus_helpers import DEBIAN_PYTHON, bus_call, menu_items
from harness import PROGRAM_DIR, wait_for

EXTENSION = "ubuntu-appindicators@ubuntu.com"
EXTENSION_DIR = os.path.join("/usr/share/gnome-shell/extensions", EXTENSION)
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""
# Nothing is started on demand on either bus, so no service of this machine's joins in.
EVAL = """
import dbus, json, sys
shell = dbus.SessionBus().get_object("org.gnome.Shell", "/org/gnome/Shell")
ok, out = shell.Eval(sys.argv[1], dbus_interface="org.gnome.Shell")
print(json.dumps([bool(ok), str(out)]))
"""
# The program's icon in the panel, and its menu item with the dbusmenu id SOUND_ID.
FIND = """
const icon = Object.entries(imports.ui.main.panel.statusArea)
    .find(([key]) => key.startsWith('appindicator-'))[1];
const sound = icon.menu._getMenuItems().find(i => i._dbusItem && i._dbusItem._id === SOUND_ID);
"""
STATE = FIND + """
JSON.stringify({open: icon.menu.isOpen, sound_open: sound.menu.isOpen,
                same: sound === global.orbiluxSound,
                items: sound.menu._getMenuItems().filter(i => i.visible)
                    .map(i => [i.label.text, i._dbusItem._id])});
"""


class GnomeShellSession:
    def __init__(self):
        self.procs = []
        self.folder = tempfile.mkdtemp(prefix="orbilux-gnome-")
        for sub in ("home", "runtime", "pulse", "program", "config/glib-2.0/settings"):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700)
        with open(os.path.join(self.folder, "config/glib-2.0/settings/keyfile"), "w") as f:
            f.write(f"[org/gnome/shell]\nenabled-extensions=['{EXTENSION}']\n"
                    "disable-user-extensions=false\n")
        self.work = os.path.join(self.folder, "program")
        for f in ("orbilux", "effect.sdu"):
            shutil.copy2(os.path.join(PROGRAM_DIR, f), self.work)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                    "HOME": os.path.join(self.folder, "home"),
                    "XDG_RUNTIME_DIR": os.path.join(self.folder, "runtime"),
                    "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
                    "GSETTINGS_BACKEND": "keyfile", "NO_AT_BRIDGE": "1"}
        try:
            for kind in ("system", "session"):
                socket = os.path.join(self.folder, kind + "_bus")
                config = os.path.join(self.folder, kind + ".conf")
                with open(config, "w") as f:
                    f.write(BUS_CONFIG.format(kind=kind, socket=socket))
                self.spawn(["dbus-daemon", f"--config-file={config}", "--nofork",
                            "--nopidfile"], kind + "-bus")
                if not wait_for(lambda: os.path.exists(socket), 10):
                    raise RuntimeError(f"the {kind} bus did not start")
                self.env[f"DBUS_{kind.upper()}_BUS_ADDRESS"] = "unix:path=" + socket
            self.spawn(["gnome-shell", "--wayland", "--headless", "--no-x11", "--unsafe-mode",
                        "--virtual-monitor", "1280x800"], "gnome-shell")
            state = "imports.ui.main.extensionManager.lookup('%s').state" % EXTENSION
            if wait_for(lambda: self.eval(state, check=False), 30) != "1":
                raise RuntimeError("the extension is not on:\n" + self.read_log("gnome-shell"))
            self._start_pulse()
        except Exception:
            self.close()
            raise

    def spawn(self, args, log_name, env=None):
        log = open(os.path.join(self.folder, log_name + ".log"), "ab")
        p = subprocess.Popen(args, env=env or self.env, cwd=self.work, stdin=subprocess.DEVNULL,
                             stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.procs.append(p)
        return p

    def read_log(self, log_name):
        with open(os.path.join(self.folder, log_name + ".log"), errors="replace") as f:
            return f.read()

    def run(self, args):
        return subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=20)

    def eval(self, script, check=True):
        """What the shell's JavaScript `script` gives, as text."""
        r = self.run([DEBIAN_PYTHON, "-c", EVAL, script])
        ok, out = json.loads(r.stdout) if r.returncode == 0 else (False, r.stderr)
        if check and not ok:
            raise AssertionError(f"the shell could not run {script!r}: {out}")
        return out if ok else None

    def _start_pulse(self):
        runtime = os.path.join(self.folder, "pulse")
        socket = os.path.join(runtime, "native")
        self.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                    "--disable-shm=yes", "--use-pid-file=no", "--system=no",
                    "-L", "module-null-sink sink_name=null",
                    "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1"],
                   "pulseaudio", env={**self.env, "PULSE_RUNTIME_PATH": runtime,
                                      "PULSE_STATE_PATH": runtime})
        self.env["PULSE_SERVER"] = "unix:" + socket
        if not wait_for(lambda: self.run(["pactl", "info"]).returncode == 0, 15):
            raise RuntimeError("PulseAudio did not start")

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, 15)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, 9)
                p.wait(5)
        shutil.rmtree(self.folder, ignore_errors=True)


class GnomeShellTest(unittest.TestCase):
    def test_sound_input_opens_and_stays_open_and_a_new_source_keeps_the_ids(self):
        if shutil.which("gnome-shell") is None or not os.path.isdir(EXTENSION_DIR):
            self.skipTest("GNOME Shell or its AppIndicator extension is not installed")
        s = GnomeShellSession()
        self.addCleanup(s.close)
        s.spawn([os.path.join(s.work, "orbilux")], "program",
                env={**s.env, "WAYLAND_DISPLAY": "wayland-0"})
        shown = "Object.keys(imports.ui.main.panel.statusArea).some(k => k.startsWith('appind'))"
        self.assertTrue(wait_for(lambda: s.eval(shown, check=False) == "true", 15),
                        "the icon never reached the panel:\n" + s.read_log("program"))
        item = bus_call(s, "property", "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                        "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")[0]
        service, path = item.split("@")  # as this watcher lists them
        menu = bus_call(s, "property", service, path,
                        "org.kde.StatusNotifierItem", "Menu")
        sound = menu_items(bus_call(s, "layout", service, menu)[1])["children"][4]
        find = FIND.replace("SOUND_ID", str(sound["id"]))
        state = lambda: json.loads(json.loads(s.eval(STATE.replace("SOUND_ID",  # noqa: E731
                                                                   str(sound["id"])))))
        exported = [[c["label"], c["id"]] for c in sound["children"] if c["visible"]]

        # What a click does: the panel's menu opens, then Sound input in it; the shell sends
        # Event opened and AboutToShow and reads the layout again each time.
        s.eval(find + "icon.menu.open(); sound.setSubmenuShown(true); global.orbiluxSound = sound;"
               " 'ok'")
        time.sleep(1.0)
        self.assertEqual(state(), {"open": True, "sound_open": True, "same": True,
                                   "items": exported})
        self.assertIn("Monitor of Null Output", [label for label, _ in exported])

        # A source that comes while it is open: the open menu is left alone (this extension
        # replaces a submenu item, which closes it, at every layout change); once it is closed
        # the source is listed, the others keep their ids, and opened again it stays open.
        s.run(["pactl", "load-module", "module-null-sink", "sink_name=extra",
               "sink_properties=device.description=Extra"])
        time.sleep(1.5)
        self.assertEqual(state(), {"open": True, "sound_open": True, "same": True,
                                   "items": exported})
        s.eval(find + "sound.setSubmenuShown(false); 'ok'")
        after = wait_for(lambda: (lambda st: st if len(st["items"]) > len(exported) else None)(
            state()), 10)
        self.assertTrue(after, "the new source never reached the shell's menu")
        self.assertEqual(after["items"][:len(exported)], exported)
        self.assertEqual(after["items"][len(exported)][0], "Monitor of Extra")
        s.eval(find + "sound.setSubmenuShown(true); global.orbiluxSound = sound; 'ok'")
        time.sleep(1.0)
        self.assertEqual(state(), {"open": True, "sound_open": True, "same": True,
                                   "items": after["items"]})

if __name__ == "__main__":
    unittest.main()
