# SPDX-License-Identifier: GPL-3.0-or-later
"""A desktop of its own for one end-to-end test: Xvfb, a window manager, a tray host, a private
sound server (PulseAudio, or PipeWire with pipewire-pulse) with a null sink, and a folder holding a copy of the program with the data files
the test asks for. Everything started here is stopped again by close()."""

import array
import math
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PROGRAM_DIR = os.environ.get("ORBILUX_PROGRAM_DIR", "")
SAMPLE_RATE = 22050


def wait_for(predicate, timeout=10.0, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


# Display numbers: each test process counts up from a start of its own, so suites running side by
# side, and tests that follow each other within a suite, never reuse a number whose server may
# still be going away.
_display_counter = []


def next_display():
    if not _display_counter:
        _display_counter.append(100 + (os.getpid() % 1500) * 20)
    while True:
        n = _display_counter[0]
        _display_counter[0] += 1
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n


class Desktop:
    def __init__(self, name, data_files=("effect.sdu",), files=None, pulse=True, tray=True,
                 copy_program=True, sound="pulseaudio", tray_height=24):
        self.procs = []
        self._tones = 0
        self.folder = tempfile.mkdtemp(prefix=f"orbilux-e2e-{name}-")
        self.env = dict(os.environ)
        for key in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER"):
            self.env.pop(key, None)
        for sub in ("home", "runtime", "config", "pulse"):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700)
        self.env.update({
            "HOME": os.path.join(self.folder, "home"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "runtime"),
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "QT_QPA_PLATFORM": "xcb",
        })
        self.work = os.path.join(self.folder, "program")
        os.makedirs(self.work)
        if copy_program:
            shutil.copy2(os.path.join(PROGRAM_DIR, "orbilux"), self.work)
            for f in data_files:
                shutil.copy2(os.path.join(PROGRAM_DIR, f), self.work)
        for f, content in (files or {}).items():
            self.write(f, content)
        self.display = None
        self.program = None
        self.trayer = None
        try:
            self._start_x(tray, tray_height)
            if pulse and sound == "pipewire":
                self._start_pipewire()
            elif pulse:
                self._start_pulse()
        except Exception:
            self.close()
            raise

    # -- files of the program folder --------------------------------------------------------
    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, content):
        data = content.encode("cp1251") if isinstance(content, str) else content
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(self.path(name))

    # -- processes ---------------------------------------------------------------------------
    def _spawn(self, args, **kw):
        log = open(os.path.join(self.folder, os.path.basename(args[0]) + ".log"), "ab")
        p = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL,
                             stdout=log, stderr=subprocess.STDOUT,
                             start_new_session=True, **kw)
        log.close()
        self.procs.append(p)
        return p

    def _start_x(self, tray, tray_height=24):
        for _ in range(5):
            n = next_display()
            # -noreset: a server resets when its last client leaves, and refuses connections
            # meanwhile; the readiness probe below is such a client.
            xvfb = self._spawn(["Xvfb", f":{n}", "-noreset", "-screen", "0", "1024x768x24",
                                "-nolisten", "tcp"])
            self.display = f":{n}"
            self.env["DISPLAY"] = self.display
            if wait_for(lambda: xvfb.poll() is not None or
                        self.run(["xset", "q"], check=False).returncode == 0, 15) and \
                    xvfb.poll() is None:
                break
            # Another server took that number first: try the next one.
            xvfb.kill()
            xvfb.wait(5)
        else:
            raise RuntimeError("Xvfb did not start")
        self._spawn(["openbox", "--sm-disable"])
        if not wait_for(lambda: self.run(["wmctrl", "-m"], check=False).returncode == 0, 10):
            raise RuntimeError("openbox did not start")
        if tray:
            # The panel is mapped once trayer has taken the tray selection. On a loaded machine a
            # trayer started right after the window manager now and then never maps it; a fresh
            # one does.
            for _ in range(3):
                trayer = self._spawn(["trayer", "--edge", "top", "--align", "right",
                                      "--widthtype", "pixel", "--width", "120",
                                      "--height", str(tray_height),
                                      "--transparent", "false"])
                if wait_for(lambda: self.window_ids("panel", visible_only=True), 5):
                    self.trayer = trayer
                    break
                trayer.kill()
                trayer.wait(5)
            else:
                raise RuntimeError("trayer did not start")

    def _start_pulse(self):
        runtime = os.path.join(self.folder, "pulse")
        self.pulse_socket = os.path.join(runtime, "native")
        env = dict(self.env)
        env["PULSE_RUNTIME_PATH"] = runtime
        env["PULSE_STATE_PATH"] = runtime
        p = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--use-pid-file=no", "--system=no", "-L", "module-null-sink sink_name=null",
             "-L", f"module-native-protocol-unix socket={self.pulse_socket} auth-anonymous=1"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(p)
        self.pulse_proc = p
        self.env["PULSE_SERVER"] = f"unix:{self.pulse_socket}"

        def ready():
            return self.run(["pactl", "info"], check=False).returncode == 0
        if not wait_for(ready, 15):
            raise RuntimeError("PulseAudio did not start")

    def _start_pipewire(self):
        """PipeWire headless in the test's runtime folder: a session bus of its own, pipewire,
        wireplumber and pipewire-pulse, and a null sink made through pipewire-pulse."""
        runtime = self.env["XDG_RUNTIME_DIR"]
        bus = os.path.join(self.folder, "bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
        self.env["XDG_STATE_HOME"] = os.path.join(self.folder, "state")
        self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                     f"--address=unix:path={bus}"])
        if not wait_for(lambda: os.path.exists(bus), 10):
            raise RuntimeError("dbus-daemon did not start")
        self._spawn(["pipewire"])
        if not wait_for(lambda: os.path.exists(os.path.join(runtime, "pipewire-0")), 10):
            raise RuntimeError("pipewire did not start")
        self._spawn(["wireplumber"])
        self.pulse_proc = self._spawn(["pipewire-pulse"])
        self.pulse_socket = os.path.join(runtime, "pulse", "native")
        self.env["PULSE_SERVER"] = f"unix:{self.pulse_socket}"
        if not wait_for(lambda: self.run(["pactl", "info"], check=False).returncode == 0, 15):
            raise RuntimeError("pipewire-pulse did not start")
        self.load_sink("null")

    def load_sink(self, name, description=None):
        """A null sink through the sound server; its module index."""
        args = ["pactl", "load-module", "module-null-sink", f"sink_name={name}"]
        if description:
            args.append(f"sink_properties=device.description={description}")
        return int(self.run(args).stdout.strip())

    def load_tunnel_sink(self, name, latency_ms):
        """A sink whose server reports a steady latency that can be set: a tunnel to a second
        PulseAudio server of the test's own (into its null sink), with `latency_ms`; its module
        index."""
        runtime = os.path.join(self.folder, "far")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        socket_path = os.path.join(runtime, "native")
        env = dict(self.env)
        env["PULSE_RUNTIME_PATH"] = runtime
        env["PULSE_STATE_PATH"] = runtime
        env["PULSE_SERVER"] = f"unix:{socket_path}"
        p = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--use-pid-file=no", "--system=no", "-L", "module-null-sink sink_name=null",
             "-L", f"module-native-protocol-unix socket={socket_path} auth-anonymous=1"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(p)

        def ready():
            return subprocess.run(["pactl", "info"], env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, check=False, timeout=20).returncode == 0
        if not wait_for(ready, 15):
            raise RuntimeError("the second PulseAudio did not start")
        return int(self.run(["pactl", "load-module", "module-tunnel-sink", f"sink_name={name}",
                             "sink=null", f"latency_msec={latency_ms}",
                             f"server=unix:{socket_path}"]).stdout.strip())

    def unload_module(self, index):
        self.run(["pactl", "unload-module", str(index)])

    def run(self, args, check=True, timeout=20):
        return subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, check=check, timeout=timeout)

    def start_program(self, wait_tray=True, executable=None, args=()):
        """Starts the program copied into the folder, or `executable`, in the folder."""
        if getattr(self, "log", None):
            self.log.close()
        self.log = open(os.path.join(self.folder, "program.log"), "ab")
        p = subprocess.Popen([executable or os.path.join(self.work, "orbilux"), *args], cwd=self.work,
                             env=self.env,
                             stdin=subprocess.DEVNULL, stdout=self.log,
                             stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append(p)
        self.program = p
        if wait_tray:
            if not wait_for(self.tray_icon, 15):
                raise AssertionError("no tray icon appeared")
        return p

    def play(self, seconds, frequency=440.0, dbfs=-12.0, sink="null"):
        """Starts a sine into a sink (the null sink) and returns at once with the player's process:
        the tone plays beside the test's next steps; wait() on it for the tone's end, kill() to
        cut it short."""
        amp = 32767 * math.sqrt(2) * 10 ** (dbfs / 20)
        step = 2 * math.pi * frequency / SAMPLE_RATE
        samples = array.array("h", (int(amp * math.sin(step * i))
                                    for i in range(int(seconds * SAMPLE_RATE))))
        if sys.byteorder != "little":
            samples.byteswap()
        # pacat reads a file as the stream takes it; a pipe written from here would hold the
        # test until all but the pipe's last 64 KiB had played.
        self._tones += 1
        tone = os.path.join(self.folder, f"tone-{self._tones}.raw")
        with open(tone, "wb") as f:
            samples.tofile(f)
        streams = self.playback_streams()
        with open(tone, "rb") as data:
            p = subprocess.Popen(["pacat", "--playback", "-d", sink, "--rate", str(SAMPLE_RATE),
                                  "--channels", "1", "--format", "s16le", "--latency-msec", "50"],
                                 env=self.env, stdin=data, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(p)
        # Back once the server plays it, so that what a test watches next happens with sound.
        if not wait_for(lambda: p.poll() is not None or self.playback_streams() - streams, 10):
            raise AssertionError("the tone's stream did not appear")
        return p

    def playback_streams(self):
        """The indexes of the streams playing into the sound server now."""
        r = self.run(["pactl", "list", "short", "sink-inputs"], check=False)
        return {line.split()[0] for line in r.stdout.splitlines() if line.strip()}

    def stop_tray(self):
        """The tray host goes away while the program runs."""
        os.killpg(self.trayer.pid, signal.SIGTERM)
        self.trayer.wait(10)

    def stop_pulse(self):
        self.pulse_proc.terminate()
        self.pulse_proc.wait(10)

    # -- the X desktop -----------------------------------------------------------------------
    def window_ids(self, name, visible_only=False):
        args = ["xdotool", "search"]
        if visible_only:
            args.append("--onlyvisible")
        args += ["--name", f"^{name}$"]
        r = self.run(args, check=False)
        return [int(w) for w in r.stdout.split()]

    def close_message_box(self, title):
        """Presses OK in the message box titled `title`; False when none appeared."""
        ids = wait_for(lambda: self.window_ids(title, visible_only=True), 10)
        if not ids:
            return False
        self.run(["xdotool", "windowactivate", "--sync", str(ids[0])], check=False)
        self.run(["xdotool", "windowfocus", "--sync", str(ids[0])], check=False)
        time.sleep(0.2)
        self.run(["xdotool", "key", "Return"])
        return wait_for(lambda: not self.window_ids(title, visible_only=True), 5)

    def main_window(self):
        ids = self.window_ids("Orbilux", visible_only=True)
        return ids[0] if ids else None

    def _tray_windows(self):
        found = []
        for panel in self.window_ids("panel"):
            r = self.run(["xwininfo", "-tree", "-id", str(panel)], check=False)
            for line in r.stdout.splitlines():
                line = line.strip()
                if line.startswith("0x") and '"orbilux"' in line:
                    found.append(int(line.split()[0], 16))
        return found

    def tray_icon(self):
        """The program's icon docked in trayer: a window inside the tray host's panel."""
        found = self._tray_windows()
        return found[0] if found else None

    def tray_children(self):
        return len(self._tray_windows())

    def geometry(self, wid):
        r = self.run(["xwininfo", "-id", str(wid)])
        g = {}
        for line in r.stdout.splitlines():
            line = line.strip()
            for key, name in (("Absolute upper-left X:", "x"), ("Absolute upper-left Y:", "y"),
                              ("Width:", "w"), ("Height:", "h")):
                if line.startswith(key):
                    g[name] = int(line.split(":")[1])
        return g

    def managed(self, title):
        """True while the window manager lists a window of that title (minimised ones too)."""
        r = self.run(["wmctrl", "-l"], check=False)
        return any(line.split(None, 3)[3:] == [title] for line in r.stdout.splitlines())

    def cardinals(self, wid, prop):
        """The numbers of a window property (xprop), or None when it is not set."""
        r = self.run(["xprop", "-id", str(wid), prop], check=False)
        if "=" not in r.stdout:
            return None
        return [int(v, 0) for v in r.stdout.split("=", 1)[1].replace(",", " ").split()]

    def frame(self, wid):
        """The window's outer rectangle with the window manager's frame: x, y, w, h."""
        g = self.geometry(wid)
        left, right, top, bottom = self.cardinals(wid, "_NET_FRAME_EXTENTS") or (0, 0, 0, 0)
        return g["x"] - left, g["y"] - top, g["w"] + left + right, g["h"] + top + bottom

    def pointer(self):
        """(x, y) of the pointer on the screen, as the X server has it now."""
        r = self.run(["xdotool", "getmouselocation", "--shell"], check=False)
        keys = dict(line.split("=", 1) for line in r.stdout.splitlines() if "=" in line)
        try:
            return int(keys["X"]), int(keys["Y"])
        except (KeyError, ValueError):
            return None

    def move_pointer(self, x, y):
        """Moves the pointer and waits until the server reports it there. (`mousemove --sync`
        waits for the pointer to leave where it was instead: a click where the last one was,
        as a repeated tray click is, waited 15 s for a move that never comes.)"""
        self.run(["xdotool", "mousemove", str(x), str(y)])
        if not wait_for(lambda: self.pointer() == (x, y), 5, 0.01):
            raise AssertionError(f"the pointer did not reach {x}, {y}: {self.pointer()}")

    def click(self, wid, x, y, button=1):
        g = self.geometry(wid)
        self.move_pointer(g["x"] + x, g["y"] + y)
        self.run(["xdotool", "click", str(button)])

    def click_tray(self, button=1):
        icon = self.tray_icon()
        g = self.geometry(icon)
        self.move_pointer(g["x"] + g["w"] // 2, g["y"] + g["h"] // 2)
        self.run(["xdotool", "click", str(button)])

    def pixel(self, wid, x, y):
        """(r, g, b) of the window's pixel at client coordinates x, y."""
        r = self.run(["import", "-window", str(wid), "-crop", f"1x1+{x}+{y}", "-depth", "8",
                      "txt:-"])
        for line in r.stdout.splitlines():
            if line.startswith("0,0:"):
                inside = line.split("(")[1].split(")")[0]
                parts = [float(v) for v in inside.split(",")[:3]]
                return tuple(int(round(v)) for v in parts)
        raise AssertionError("no pixel read: " + r.stdout)

    def drawn_box(self, wid):
        """The box (x0, y0, x1, y1, inclusive) of the window's pixels that differ from its
        top-left one, the ground something was drawn on; None when nothing differs."""
        r = self.run(["import", "-window", str(wid), "-depth", "8", "txt:-"])
        ground, box = None, None
        for line in r.stdout.splitlines()[1:]:
            at, rest = line.split(":", 1)
            x, y = (int(v) for v in at.split(","))
            rgb = [int(float(v)) for v in rest.split("(")[1].split(")")[0].split(",")[:3]]
            if ground is None:
                ground = rgb
            elif max(abs(a - b) for a, b in zip(rgb, ground)) > 24:
                box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y),
                                                         max(box[2], x), max(box[3], y))
        return box

    def screenshot(self, wid, path):
        self.run(["import", "-window", str(wid), path])

    def crop(self, wid, x, y, w, h):
        """The raw RGB bytes of a rectangle of the window's client area."""
        return subprocess.run(["import", "-window", str(wid), "-crop", f"{w}x{h}+{x}+{y}",
                               "rgb:-"], env=self.env, capture_output=True, check=True).stdout

    def choose(self, wid, place, index_now, index_wanted):
        """Opens one of the window's lists with a click at `place` and moves its selection with
        the keyboard."""
        self.click(wid, *place)
        time.sleep(0.3)
        key = "Down" if index_wanted > index_now else "Up"
        for _ in range(abs(index_wanted - index_now)):
            self.run(["xdotool", "key", key])
        self.run(["xdotool", "key", "Return"])
        time.sleep(0.4)

    def lock_state(self):
        r = self.run(["xset", "q"])
        out = r.stdout
        def state(name):
            i = out.find(name)
            return out[i + len(name):].split()[0] == "on" if i >= 0 else None
        return {"caps": state("Caps Lock:"), "num": state("Num Lock:"),
                "scroll": state("Scroll Lock:")}

    def _tray_until(self, button, done, attempts=3):
        # Right after docking, the tray host may still be placing the icon; a click lost then is
        # made again.
        for _ in range(attempts):
            self.click_tray(button)
            found = wait_for(done, 3)
            if found:
                return found
        return None

    def show_main(self):
        """Left click on the tray icon; the main window's id once it is shown."""
        wid = self._tray_until(1, self.main_window)
        if wid is None:
            raise AssertionError("the window did not appear")
        return wid

    def menu(self, *keys):
        """Opens the tray menu with a right click and walks it with the keyboard."""
        if not self._tray_until(3, self._menu_window):
            raise AssertionError("no popup menu")
        time.sleep(0.2)
        for k in keys:
            self.run(["xdotool", "key", k])
            time.sleep(0.1)

    # Walks of the menu: item 1, 2, the help submenu (3, 4, 5), 6, separator, 10.
    MENU_SHOW = ("Down", "Return")
    MENU_HIDE = ("Down", "Down", "Return")
    MENU_SETTINGS = ("Down", "Down", "Down", "Right", "Return")
    MENU_WIRING = ("Down", "Down", "Down", "Right", "Down", "Return")
    MENU_HISTORY = ("Down", "Down", "Down", "Right", "Down", "Down", "Return")
    # Show, Hide, Help (3, 4, 5), About, the sound-input submenu, Network lights, Sound and lights
    # in step, separator, Exit.
    MENU_ABOUT = ("Down", "Down", "Down", "Down", "Return")
    MENU_NETWORK = ("Up", "Up", "Up", "Up", "Return")
    MENU_LIGHTS_IN_STEP = ("Up", "Up", "Up", "Return")
    MENU_REMOTE = ("Up", "Up", "Return")
    MENU_EXIT = ("Up", "Return")
    # The sound-input submenu opened, "Default" highlighted; Down then walks the sources.
    MENU_SOUND = ("Down", "Down", "Down", "Down", "Down", "Right")

    def exit_program(self, timeout=10):
        """Chooses Exit in the tray menu; returns the exit code."""
        self.menu(*self.MENU_EXIT)
        return self.program.wait(timeout)

    def exit_program_by_close(self, timeout=10):
        """Closes the main window through the window manager; returns the exit code."""
        if not wait_for(lambda: self.run(["wmctrl", "-c", "Orbilux"], check=False).returncode == 0,
                        10):
            raise AssertionError("the window manager does not list the window")
        return self.program.wait(timeout)

    def _menu_window(self):
        r = self.run(["xdotool", "search", "--onlyvisible", "--class", "orbilux"], check=False)
        main = self.main_window()
        for w in (int(x) for x in r.stdout.split()):
            if w == main:
                continue
            g = self.geometry(w)
            if 40 < g.get("h", 0) < 400 and g.get("w", 0) > 40:
                return w
        return None

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait(5)
        if getattr(self, "log", None):
            self.log.close()
        if os.environ.get("ORBILUX_KEEP_E2E") != "1":
            shutil.rmtree(self.folder, ignore_errors=True)
