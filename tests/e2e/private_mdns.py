# SPDX-License-Identifier: GPL-3.0-or-later
"""mDNS inside the test's network namespace: a D-Bus system bus of the test's own and an
avahi-daemon on it, each with its own configuration in a temporary folder, so that nothing of the
machine's own bus or daemon is used. avahi-daemon keeps its pid file and socket in the fixed
folder /run/avahi-daemon, so it runs in a mount namespace of its own with a private tmpfs there
(two tests, or the machine's own daemon, never meet). Clients reach it through
DBUS_SYSTEM_BUS_ADDRESS (see env())."""

import os
import shutil
import subprocess
import tempfile

from harness import wait_for

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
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

# Only the peer end of the veth pair, IPv4 only, no wide-area lookups, nothing of this machine
# published.
AVAHI_CONFIG = """[server]
host-name=orbilux-test
use-ipv4=yes
use-ipv6=no
allow-interfaces={interface}
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
"""


class PrivateMdns:
    def __init__(self, interface="orbx1"):
        self.folder = tempfile.mkdtemp(prefix="orbilux-mdns-")
        self.socket = os.path.join(self.folder, "system_bus_socket")
        with open(os.path.join(self.folder, "bus.conf"), "w") as f:
            f.write(BUS_CONFIG.format(socket=self.socket))
        with open(os.path.join(self.folder, "avahi.conf"), "w") as f:
            f.write(AVAHI_CONFIG.format(interface=interface))
        self.bus_log = open(os.path.join(self.folder, "bus.log"), "wb")
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + os.path.join(self.folder, "bus.conf"),
             "--nofork", "--nopidfile"], stdin=subprocess.DEVNULL, stdout=self.bus_log,
            stderr=subprocess.STDOUT)
        self.daemon = None
        self.avahi_log_path = os.path.join(self.folder, "avahi.log")

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + self.socket
        return env

    def start_daemon(self):
        """avahi-daemon as root (it needs no user of its own then), no chroot, no rlimits."""
        if not wait_for(lambda: os.path.exists(self.socket), 5):
            return False
        self.avahi_log = open(self.avahi_log_path, "wb")
        conf = os.path.join(self.folder, "avahi.conf")
        self.daemon = subprocess.Popen(
            ["unshare", "-m", "sh", "-c",
             "mkdir -p /run/avahi-daemon && mount -t tmpfs none /run/avahi-daemon && "
             f"exec avahi-daemon -f {conf} --no-drop-root --no-chroot --no-rlimits "
             "--no-proc-title"],
            stdin=subprocess.DEVNULL, stdout=self.avahi_log, stderr=subprocess.STDOUT,
            env=self.env())

        def ready():
            with open(self.avahi_log_path, errors="replace") as f:
                return "Server startup complete" in f.read()
        return wait_for(ready, 10)

    def close(self):
        for p in (self.daemon, self.bus):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        self.bus_log.close()
        shutil.rmtree(self.folder, ignore_errors=True)
