# SPDX-License-Identifier: GPL-3.0-or-later
"""Network lights end to end: a tone lights its channel's slot on a universe that a real olad
receives over sACN, a bad entry is reported once, the dialog opens from the tray menu, and the
exit darkens every slot and ends the sACN stream; a sound-sync receiver decodes the packets of a
played tone; the log says why nothing arrives and what a device said; --find-lights lists a WLED
stand-in and olad's Art-Net node. Runs inside in_private_network.sh."""

import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest

from common import EFFECTS, LED_COLORS, settings
from harness import Desktop, wait_for

TONE_HZ = 1000.0
TONE_CHANNEL = 11
PEER = "192.0.2.2"
MULTICAST_UNIVERSE = 9
NOBODY = "65534"


def run(args, **kw):
    return subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=20, **kw)


class Olad:
    """olad as an unprivileged user with a fresh configuration, and its recorder. With
    `artnet_name`, its Art-Net plugin is a node on the peer's address that answers ArtPoll."""

    def __init__(self, artnet_name=None):
        self.folder = tempfile.mkdtemp(prefix="orbilux-e2e-olad-")
        os.chmod(self.folder, 0o777)
        if artnet_name:
            conf = os.path.join(self.folder, "ola-artnet.conf")
            with open(conf, "w") as f:
                f.write(f"enabled = true\nip = {PEER}\nshort_name = {artnet_name}\n"
                        f"long_name = {artnet_name} (olad)\n")
            os.chmod(conf, 0o666)
        self.log = open(os.path.join(self.folder, "olad.log"), "wb")
        self.proc = subprocess.Popen(
            ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "olad",
             "-c", self.folder, "--no-http", "-l", "2"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        self.recorder = None

    def ready(self):
        r = run(["ola_dev_info"])
        return r.returncode == 0 and "E1.31" in r.stdout

    def patch_e131(self, port, universe):
        for line in run(["ola_dev_info"]).stdout.splitlines():
            if line.startswith("Device ") and ": E1.31" in line:
                device = line.split()[1].rstrip(":")
                r = run(["ola_patch", "-d", device, "-p", str(port), "-i", "-u", str(universe)])
                return r.returncode == 0
        return False

    def record(self, universe):
        self.show = os.path.join(self.folder, "show")
        self.recorder_log = os.path.join(self.folder, "recorder.log")
        with open(self.recorder_log, "wb") as log:
            self.recorder = subprocess.Popen(["ola_recorder", "-r", self.show, "-u",
                                              str(universe)], stdout=log, stderr=log)
        def recording():
            with open(self.recorder_log) as f:
                return "Recording" in f.read()
        return wait_for(recording, 5)

    def frames(self):
        """Stops the recorder; the slots of every frame it saw, in order."""
        self.recorder.send_signal(2)
        self.recorder.wait(10)
        out = []
        with open(self.show) as f:
            lines = f.read().splitlines()
        for line in lines:
            parts = line.split(" ")
            if len(parts) == 2 and parts[0].isdigit():
                slots = [int(v) for v in parts[1].split(",")]
                out.append(slots + [0] * (512 - len(slots)))
        return out

    def close(self):
        for p in (self.recorder, self.proc):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class NetworkTest(unittest.TestCase):
    def setUp(self):
        if os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") != "1":
            self.skipTest("runs only inside in_private_network.sh")
        self.olad = Olad()
        self.addCleanup(self.olad.close)
        self.assertTrue(wait_for(self.olad.ready, 15), "olad did not come up")
        self.assertTrue(self.olad.patch_e131(0, 1))
        # The sACN listener of the test: the multicast stream of the second output.
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        group = f"239.255.0.{MULTICAST_UNIVERSE}"
        self.listener.bind((group, 5568))
        self.listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                                 socket.inet_aton(group) + socket.inet_aton(PEER))
        self.addCleanup(self.listener.close)

    def packets(self):
        got = []
        while select.select([self.listener], [], [], 0.3)[0]:
            got.append(self.listener.recv(2048))
        return got

    def test_tone_lights_its_slot_in_olad_and_exit_darkens_and_ends_the_stream(self):
        network = ("[Output1]\r\nProtocol = sACN\r\nHost = " + PEER + "\r\nUniverse = 1\r\n"
                   "[Output2]\r\nProtocol = sACN\r\nUniverse = " + str(MULTICAST_UNIVERSE) +
                   "\r\nStart = 101\r\n"
                   "[Output3]\r\nProtocol = DMX-512\r\nHost = " + PEER + "\r\n")
        keys = dict(Preset="t", Language="English", AudioSource="null.monitor",
                    **{f"fr{n}": 15 for n in range(1, 19)})
        files = {"setting.dat": settings(**keys), "LedColor.dat": LED_COLORS,
                 "effect.sdu": EFFECTS, "network.dat": network,
                 # full brightness: a lit slot is 255
                 "t.patt": settings(Bright=15, Level=35, ARU=35,
                                    **{"EFFECT CMU": 1, "EFFECT SDU": 0, "EFFECT DELAY": 0})}
        desk = Desktop("network", data_files=("effect.sdu", "English.lng"), files=files)
        self.addCleanup(desk.close)
        self.assertTrue(self.olad.record(1))
        desk.start_program()

        # Long enough to sound through the steady frames and the exit, which must darken it.
        desk.play(20.0, TONE_HZ, dbfs=-12)
        self.assertTrue(wait_for(lambda: any(p[126 + 100 + TONE_CHANNEL - 1] == 255
                                             for p in self.packets()), 6),
                        "the tone's slot never lit on the multicast universe")

        # The dialog opens from the tray menu.
        desk.menu(*Desktop.MENU_NETWORK)
        self.assertTrue(wait_for(lambda: desk.window_ids("Network lights"), 5),
                        "no Network lights window")
        desk.run(["import", "-window", "root", os.path.join(desk.folder, "dialog.png")],
                 check=False)
        shutil.copy(os.path.join(desk.folder, "dialog.png"), "/tmp/orbilux-network-dialog.png")

        # The rate of a steady frame: keep-alives only, about one a second for sACN.
        self.packets()
        start = time.monotonic()
        steady = []
        while time.monotonic() - start < 2.0:
            if select.select([self.listener], [], [], 0.1)[0]:
                steady.append(self.listener.recv(2048))
        print(f"steady tone: {len(steady) / 2.0:.1f} sACN frames a second")
        self.assertTrue(2 <= len(steady) <= 10, len(steady))
        self.packets()
        self.assertEqual(desk.exit_program(), 0)
        tail = self.packets()
        frames = self.olad.frames()

        lit = [f for f in frames if f[TONE_CHANNEL - 1] == 255]
        self.assertTrue(lit, "olad never saw the tone's slot lit")
        self.assertEqual(frames[-1], [0] * 512, "a slot was left lit at exit")

        self.assertGreaterEqual(len(tail), 4)
        options = [p[112] for p in tail[-4:]]
        self.assertEqual(options, [0, 0x40, 0x40, 0x40], "dark frame, then three terminations")
        self.assertTrue(all(v == 0 for v in tail[-4][126:]))

        with open(os.path.join(desk.folder, "program.log"), errors="replace") as f:
            log = f.read()
        self.assertEqual(log.count("inactive, unknown protocol"), 1, log)


    def test_sigterm_while_the_dialog_tests_ends_cleanly(self):
        network = ("[Output1]\r\nProtocol = sACN\r\nUniverse = " + str(MULTICAST_UNIVERSE) +
                   "\r\n")
        files = {"setting.dat": settings(Language="English", Preset="t",
                                         AudioSource="null.monitor"),
                 "LedColor.dat": LED_COLORS, "effect.sdu": EFFECTS, "network.dat": network,
                 "t.patt": settings(Bright=15, Level=35, ARU=35,
                                    **{"EFFECT CMU": 1, "EFFECT SDU": 0, "EFFECT DELAY": 0})}
        desk = Desktop("network-test-exit", data_files=("effect.sdu", "English.lng"), files=files)
        self.addCleanup(desk.close)
        desk.start_program()
        desk.menu(*Desktop.MENU_NETWORK)
        self.assertTrue(wait_for(lambda: desk.window_ids("Network lights", visible_only=True), 5),
                        "no Network lights window")
        dialog = desk.window_ids("Network lights", visible_only=True)[0]

        # Silence: a lit slot is the test's, which walks through all 18.
        def lit():
            while select.select([self.listener], [], [], 0.05)[0]:
                if any(self.listener.recv(2048)[127:144]):
                    return True
            return False
        start = time.monotonic()
        while time.monotonic() - start < 1.0:
            self.assertFalse(lit(), "a slot past the first lit before Test")
        # Test, the third button of the row above Save and Close.
        desk.click(dialog, 224, desk.geometry(dialog)["h"] - 58)
        self.assertTrue(wait_for(lit, 5), "Test lit no slot")
        desk.program.send_signal(signal.SIGTERM)
        self.assertEqual(desk.program.wait(10), 0)


class UnsavedAtSigtermTest(unittest.TestCase):
    """SIGTERM cannot ask as Exit does: a row added in the network dialog and not saved is
    dropped, network.dat stays as it was, and one log line says so; with nothing changed, no
    such line."""

    LINE = "network lights: changes not saved in the dialog, discarded at exit"

    def setUp(self):
        if os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") != "1":
            self.skipTest("runs only inside in_private_network.sh")

    def test_sigterm_discards_the_dialogs_changes_and_says_so_once(self):
        network = f"[Output1]\r\nProtocol = DDP\r\nHost = {PEER}\r\n"
        for edited in (True, False):
            with self.subTest(edited=edited):
                files = {"setting.dat": settings(Language="English", Preset="t",
                                                 AudioSource="null.monitor"),
                         "LedColor.dat": LED_COLORS, "effect.sdu": EFFECTS,
                         "network.dat": network, "t.patt": settings()}
                desk = Desktop("network-sigterm", data_files=("effect.sdu", "English.lng"),
                               files=files)
                self.addCleanup(desk.close)
                desk.start_program()
                desk.menu(*Desktop.MENU_NETWORK)
                self.assertTrue(wait_for(lambda: desk.window_ids("Network lights",
                                                                 visible_only=True), 5))
                dialog = desk.window_ids("Network lights", visible_only=True)[0]
                time.sleep(0.5)  # laid out and mapped
                before = desk.read("network.dat")  # with the CID the start wrote
                if edited:
                    # Add, the first button of the row above Save and Close.
                    desk.click(dialog, 50, desk.geometry(dialog)["h"] - 58)
                    time.sleep(0.5)
                desk.program.send_signal(signal.SIGTERM)
                self.assertEqual(desk.program.wait(10), 0)
                with open(os.path.join(desk.folder, "program.log"), errors="replace") as f:
                    log = f.read()
                self.assertEqual(log.count(self.LINE), 1 if edited else 0, log)
                self.assertEqual(desk.read("network.dat"), before)


class OutOfDescriptorsTest(unittest.TestCase):
    def test_outputs_past_the_descriptor_limit_leave_the_window_and_the_exit_working(self):
        if os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") != "1":
            self.skipTest("runs only inside in_private_network.sh")
        # More outputs to distinct receivers (on this namespace's loopback) than descriptors.
        network = "".join(f"[Output{i}]\r\nProtocol = sACN\r\nHost = 127.0.{i // 250}.{i % 250 + 1}"
                          f"\r\nUniverse = {i}\r\n" for i in range(1, 201))
        files = {"setting.dat": settings(Language="English", Preset="Default"),
                 "network.dat": network}
        desk = Desktop("descriptors", data_files=("effect.sdu", "English.lng", "Default.patt"),
                       files=files)
        self.addCleanup(desk.close)
        p = desk.start_program(executable="/usr/bin/prlimit",
                               args=("--nofile=128", os.path.join(desk.work, "orbilux")))
        self.assertTrue(wait_for(lambda: b"Too many open files" in
                                 open(os.path.join(desk.folder, "program.log"), "rb").read(), 10))
        # The window system still gets its descriptors: the window and the menu open.
        desk.show_main()
        desk.menu(*Desktop.MENU_HIDE)
        self.assertTrue(wait_for(lambda: not desk.main_window(), 5))
        before = desk.read("setting.dat")
        os.kill(p.pid, signal.SIGTERM)
        self.assertEqual(p.wait(10), 0)
        self.assertNotEqual(desk.read("setting.dat"), before, "the exit saved nothing")


SOUND_SYNC_PORT = 11988
TONE_GEQ_CHANNEL = 7  # 818..1120 Hz


def decode_sound_sync(packet):
    """The fields of a WLED audio-sync v2 packet, as a receiver reads them."""
    if len(packet) != 44:
        raise ValueError(f"{len(packet)} bytes")
    header, pressure, raw, smooth, peak, counter = struct.unpack_from("<6sHffBB", packet, 0)
    geq = list(packet[18:34])
    crossings, magnitude, major_peak = struct.unpack_from("<Hff", packet, 34)
    return dict(header=header, raw=raw, smooth=smooth, peak=peak, counter=counter, geq=geq,
                magnitude=magnitude, major_peak=major_peak)


class SoundSyncTest(unittest.TestCase):
    """A receiver decodes every packet while the sound server plays a tone; nothing after exit."""

    def setUp(self):
        if os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") != "1":
            self.skipTest("runs only inside in_private_network.sh")
        self.wled = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.wled.bind((PEER, SOUND_SYNC_PORT))
        self.addCleanup(self.wled.close)

    def receive(self, seconds):
        got = []
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            if select.select([self.wled], [], [], left)[0]:
                got.append(self.wled.recv(2048))
        return got

    def test_tone_reaches_a_receiver_forty_times_a_second_in_its_channel(self):
        network = (f"[Output1]\r\nProtocol = Sound sync\r\nHost = {PEER}\r\n"
                   f"Port = {SOUND_SYNC_PORT}\r\n")
        # Auto on a sink whose figure holds still (a null sink's wanders by hundreds of
        # milliseconds while it plays, and each change of the hold-back moves when the packets
        # leave): the packets are held back with the lights, and still 20 a second.
        keys = dict(Preset="t", Language="English", AudioSource="speakers.monitor",
                    **{f"fr{n}": 15 for n in range(1, 19)})
        files = {"setting.dat": settings(**keys), "LedColor.dat": LED_COLORS,
                 "effect.sdu": EFFECTS, "network.dat": network,
                 "t.patt": settings(Level=35, ARU=35, **{"EFFECT CMU": 1, "EFFECT SDU": 0,
                                                          "EFFECT DELAY": 0})}
        desk = Desktop("soundsync", data_files=("effect.sdu", "English.lng"), files=files)
        self.addCleanup(desk.close)
        desk.load_tunnel_sink("speakers", 100)
        desk.env["ORBILUX_LOG"] = "info"
        desk.start_program()
        # Before the tone: packets in silence too, every level 0.
        self.assertTrue(wait_for(lambda: self.receive(0.3), 10), "no packets in silence")
        quiet = [decode_sound_sync(p) for p in self.receive(1.0)]
        self.assertGreaterEqual(len(quiet), 35, "packets stop in silence")
        for f in quiet:
            self.assertEqual((f["raw"], f["geq"], f["peak"]), (0.0, [0] * 16, 0), f)
        tone = desk.play(20.0, TONE_HZ, dbfs=-12, sink="speakers")
        self.addCleanup(tone.kill)
        self.assertTrue(wait_for(lambda: any(decode_sound_sync(p)["raw"] > 0
                                             for p in self.receive(0.3)), 6),
                        "the tone never reached the packets")

        def held_back():
            with open(os.path.join(desk.folder, "program.log"), errors="replace") as f:
                found = re.findall(r"lights: held back (\d+) ms", f.read())
            return int(found[-1]) if found else 0

        def drained_and_held():
            self.receive(0.1)  # the packets meanwhile, so that the count below has none of them
            return held_back() > 0
        self.assertTrue(wait_for(drained_and_held, 10),
                        "the tunnel sink's latency never held the lights back")
        print(f"sound sync held back {held_back()} ms")
        self.receive(0.5)  # past the transform's rise and the hold-back's start

        packets = self.receive(3.0)
        rate = len(packets) / 3.0
        print(f"sound sync while a tone plays: {rate:.1f} packets a second")
        # Two a cycle: each capture delivery analysed at its middle and at its end.
        self.assertTrue(38 <= rate <= 42, rate)
        fields = [decode_sound_sync(p) for p in packets]  # raises unless exactly 44 bytes
        for f in fields:
            self.assertEqual(f["header"], b"00002\x00")
            self.assertGreater(f["raw"], 0)
            largest = max(range(16), key=lambda i: f["geq"][i])
            self.assertEqual(largest, TONE_GEQ_CHANNEL, f["geq"])
            self.assertLess(abs(f["major_peak"] - TONE_HZ), 10, f["major_peak"])
        counters = [f["counter"] for f in fields]
        gaps = {(b - a) % 256 for a, b in zip(counters, counters[1:])}
        self.assertEqual(gaps, {1}, "the counter goes on by one a packet")

        self.assertEqual(desk.exit_program(), 0)
        self.receive(0.2)  # the last packets on their way
        self.assertEqual(self.receive(1.5), [], "packets after exit")


class StatusesTest(unittest.TestCase):
    """The program's log tells why nothing arrives and what the device said, one line each."""

    def setUp(self):
        if os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") != "1":
            self.skipTest("runs only inside in_private_network.sh")

    def test_each_status_is_logged_once(self):
        wled = WledStandIn("Kitchen", 60)
        self.addCleanup(wled.close)
        self.assertTrue(wled.ready)
        network = ("[Output1]\r\nProtocol = DDP\r\nHost = 192.0.2.77\r\n"
                   "[Output2]\r\nProtocol = DDP\r\nHost = " + PEER + "\r\nPort = 4049\r\n"
                   "[Output3]\r\nProtocol = Art-Net\r\nHost = 192.0.2.255\r\n"
                   "[Output4]\r\nProtocol = DDP\r\nHost = " + PEER + "\r\nPixels = 3\r\n")
        keys = dict(Preset="t", Language="English", AudioSource="null.monitor")
        files = {"setting.dat": settings(**keys), "LedColor.dat": LED_COLORS,
                 "effect.sdu": EFFECTS, "network.dat": network, "t.patt": settings()}
        desk = Desktop("statuses", data_files=("effect.sdu", "English.lng"), files=files)
        self.addCleanup(desk.close)
        desk.env["ORBILUX_LOG"] = "info"
        desk.start_program()
        want = [
            "network output DDP 192.0.2.77:4048: host does not answer",
            f"network output DDP {PEER}:4049: nothing listens on port 4049",
            "network output Art-Net 192.0.2.255:6454 u0: a broadcast address: enter the node's "
            "own address",
            f"network output DDP {PEER}:4048: sending to Kitchen (WLED 0.14.4, 60 LEDs); "
            "the strip has 60 LEDs; 54 are lit",
        ]

        def log():
            with open(os.path.join(desk.folder, "program.log"), errors="replace") as f:
                return f.read()
        self.assertTrue(wait_for(lambda: all(w in log() for w in want), 15), log())
        start = time.monotonic()
        self.assertEqual(desk.exit_program(), 0)
        print(f"exit took {time.monotonic() - start:.2f} s")
        text = log()
        for w in want:
            self.assertEqual(text.count(w + "\n"), 1, w)


WLED_STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                            "wled_standin.py")


class WledStandIn:
    """tests/support/wled_standin.py on the peer's address, published over mDNS when asked."""

    def __init__(self, name, leds, env=None, publish=False):
        self.proc = subprocess.Popen(
            ["python3", WLED_STANDIN, PEER, "--name", name, "--leds", str(leds)] +
            (["--publish"] if publish else []), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
        self.ready = self.proc.stdout.readline().strip() == "ready"

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()


class FindLightsTest(unittest.TestCase):
    """orbilux --find-lights against a published WLED stand-in and olad's Art-Net node, with and
    without an mDNS daemon: no display, exit 0, nothing written."""

    def setUp(self):
        if os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") != "1":
            self.skipTest("runs only inside in_private_network.sh")
        self.olad = Olad(artnet_name="Stage-DMX")
        self.addCleanup(self.olad.close)
        self.assertTrue(wait_for(self.olad.ready, 15), "olad did not come up")
        self.work = tempfile.mkdtemp(prefix="orbilux-e2e-find-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def find(self, env, *options):
        env = dict(env, HOME=self.work, XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                   XDG_RUNTIME_DIR=self.work)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        program = os.path.join(os.environ["ORBILUX_PROGRAM_DIR"], "orbilux")
        start = time.monotonic()
        r = subprocess.run([program, "--find-lights", *options], cwd=self.work, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
        print(f"--find-lights took {time.monotonic() - start:.1f} s")
        self.assertEqual(os.listdir(self.work), [], "a file was written")
        return r

    # Listed by the address its reply came from: olad shares this namespace with the program, so
    # its broadcast reply leaves from the subnet's first address, not from the peer's it claims.
    NODE = "Art-Net\t192.0.2.1\tStage-DMX (universe 0)"

    def test_lists_the_strip_and_the_node(self):
        from private_mdns import PrivateMdns
        mdns = PrivateMdns()
        self.addCleanup(mdns.close)
        self.assertTrue(mdns.start_daemon(), "avahi-daemon did not start")
        wled = WledStandIn("Kitchen", 60, env=mdns.env(), publish=True)
        self.addCleanup(wled.close)
        self.assertTrue(wled.ready)
        time.sleep(1.0)  # the publications are established
        r = self.find(mdns.env())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        self.assertEqual(r.stdout.splitlines(),
                         [f"DDP\t{PEER}\tKitchen (WLED 0.14.4, 60 LEDs: 3-4 a channel, 0 left dark)",
                          self.NODE])

    def test_without_an_mdns_daemon_the_nodes_are_still_listed(self):
        from private_mdns import PrivateMdns
        mdns = PrivateMdns()  # a bus of its own, no avahi-daemon on it
        self.addCleanup(mdns.close)
        self.assertTrue(wait_for(lambda: os.path.exists(mdns.socket), 5))
        r = self.find(mdns.env())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [self.NODE])
        self.assertEqual(r.stderr.splitlines(),
                         ["orbilux: WLED strips could not be looked for: Daemon not running"])

    def test_an_interface_it_cannot_poll_on_is_named_and_nothing_is_searched(self):
        from private_mdns import PrivateMdns
        mdns = PrivateMdns()  # a bus of its own, no avahi-daemon on it
        self.addCleanup(mdns.close)
        self.assertTrue(wait_for(lambda: os.path.exists(mdns.socket), 5))
        cases = [("nosuch9", "orbilux: no network interface nosuch9"),
                 ("lo", "orbilux: interface lo has no IPv4 broadcast address to poll for "
                        "Art-Net nodes on")]
        for interface, said in cases:
            r = self.find(mdns.env(), "--interface", interface)
            self.assertEqual((r.returncode, r.stdout, r.stderr.splitlines()), (2, "", [said]),
                             interface)
        # The veth end facing olad's node: polled there alone, the node answers.
        r = self.find(mdns.env(), "--interface", "orbx0")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [self.NODE])

    def test_an_mdns_daemon_that_never_answers_holds_find_no_longer_than_its_bound(self):
        from dbus_helpers import DEBIAN_PYTHON, STANDINS
        from private_mdns import PrivateMdns
        mdns = PrivateMdns()
        self.addCleanup(mdns.close)
        self.assertTrue(wait_for(lambda: os.path.exists(mdns.socket), 5))
        env = mdns.env()
        env["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SYSTEM_BUS_ADDRESS"]
        stuck = subprocess.Popen([DEBIAN_PYTHON, STANDINS, "mute", "org.freedesktop.Avahi"],
                                 env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 text=True)
        self.addCleanup(stuck.wait, 10)
        self.addCleanup(stuck.terminate)
        self.assertEqual(stuck.stdout.readline().strip(), "ready")
        start = time.monotonic()
        r = self.find(mdns.env())
        took = time.monotonic() - start
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [self.NODE])
        self.assertEqual(r.stderr.splitlines(), ["orbilux: WLED strips could not be looked for: "
                                                 "the mDNS daemon did not answer in time"])
        # Find's own bound is 5 s; a hung browse without it lasts Avahi's own 25 s and more.
        # The margin is for a loaded machine's start and end of the process.
        self.assertLess(took, 15.0)


class BesideARunningCopyTest(unittest.TestCase):
    """--list-sources and --find-lights answer while a copy runs in the same folder and session,
    and the running copy is neither shown nor ended by them."""

    def test_both_answer_and_the_running_copy_stays_hidden(self):
        if os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") != "1":
            self.skipTest("runs only inside in_private_network.sh")
        from private_mdns import PrivateMdns
        olad = Olad(artnet_name="Stage-DMX")
        self.addCleanup(olad.close)
        mdns = PrivateMdns()  # no avahi-daemon: the node alone is listed
        self.addCleanup(mdns.close)
        desk = Desktop("beside", files={"setting.dat": settings()})
        self.addCleanup(desk.close)
        desk.load_sink("a", "SinkA")
        self.assertTrue(wait_for(olad.ready, 15), "olad did not come up")
        self.assertTrue(wait_for(lambda: os.path.exists(mdns.socket), 5))
        desk.start_program()
        self.assertIsNone(desk.main_window(), "with a tray the window starts hidden")
        before = {f: desk.read(f) for f in os.listdir(desk.work)}
        env = mdns.env(desk.env)
        for args, says in ((["--list-sources"], "a.monitor\tMonitor of SinkA"),
                           (["--find-lights"], FindLightsTest.NODE)):
            r = subprocess.run([desk.path("orbilux"), *args], cwd=desk.work, env=env,
                               stdin=subprocess.DEVNULL, capture_output=True, text=True,
                               timeout=20)
            self.assertEqual(r.returncode, 0, (args, r.stderr))
            self.assertIn(says, r.stdout.splitlines(), args)
        time.sleep(0.5)  # a show request, had one gone out, is handled by now
        self.assertIsNone(desk.main_window(), "an option beside the running copy showed it")
        self.assertIsNone(desk.program.poll(), "the running copy ended")
        self.assertEqual({f: desk.read(f) for f in os.listdir(desk.work)}, before)
        self.assertEqual(desk.exit_program(), 0)


if __name__ == "__main__":
    unittest.main()
