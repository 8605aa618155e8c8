# SPDX-License-Identifier: GPL-3.0-or-later
"""A private session bus for one Desktop, the stand-ins of desktop_bus_standins.py on it, and the
calls a test makes over it. python3-dbus belongs to the Debian interpreter, which runs the
stand-ins and each call, whatever interpreter runs the tests."""

import json
import os
import subprocess

from harness import wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
STANDINS = os.path.join(HERE, "desktop_bus_standins.py")
DEBIAN_PYTHON = "/usr/bin/python3"
WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
PORTAL = ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop")


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  {services}
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_session_bus(desk, system_services=False):
    """A dbus-daemon of the desktop's own (on an abstract socket: a test's folder can be longer
    than a socket path may be); what is started after it uses it. Without `system_services` it
    starts nothing on demand, so no desktop service installed on this machine answers in place
    of a stand-in."""
    config = os.path.join(desk.folder, "session-bus.conf")
    with open(config, "w", encoding="utf-8") as f:
        f.write(BUS_CONFIG.format(services="<standard_session_servicedirs/>"
                                  if system_services else ""))
    desk._spawn(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile",
                 "--print-address"])
    log = os.path.join(desk.folder, "dbus-daemon.log")

    def address():
        with open(log, encoding="utf-8", errors="replace") as f:
            return next((ln.strip() for ln in f if ln.startswith("unix:")), None)
    found = wait_for(address, 10)
    if not found:
        raise RuntimeError("dbus-daemon did not start")
    desk.env["DBUS_SESSION_BUS_ADDRESS"] = found


def bus_call(desk, *args, check=True):
    """One call through the stand-ins' client; its answer."""
    r = subprocess.run([DEBIAN_PYTHON, STANDINS, "client", *map(str, args)], env=desk.env,
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
    if r.returncode != 0:
        if check:
            raise AssertionError(f"bus call {args} failed: {r.stderr}")
        return None
    return json.loads(r.stdout)


def start_standin(desk, *args):
    """Starts a stand-in (watcher; portal; portal --kde) and waits for its name on the bus."""
    name = WATCHER[0] if args[0] == "watcher" else PORTAL[0]
    desk._spawn([DEBIAN_PYTHON, STANDINS, *args])
    if not wait_for(lambda: name in (bus_call(desk, "names", check=False) or []), 10):
        raise RuntimeError(f"the stand-in {args} did not start")


def calls(desk, service, name=None):
    """What a stand-in (WATCHER or PORTAL) was asked, optionally of one method only."""
    found = bus_call(desk, "calls", *service)
    return [c for c in found if name is None or c["call"] == name]


def menu_items(layout):
    """A dbusmenu layout [id, properties, children] as nested dicts of what the host shows."""
    item_id, props, children = layout
    return {"id": item_id,
            "label": props.get("label", ""),
            "separator": props.get("type", "standard") == "separator",
            "enabled": props.get("enabled", True),
            "visible": props.get("visible", True),
            "toggle": props.get("toggle-type", ""),
            "checked": props.get("toggle-state", -1) == 1,
            "children": [menu_items(c) for c in children]}
