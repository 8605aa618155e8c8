# SPDX-License-Identifier: GPL-3.0-or-later
"""Network lights as independent receivers see them: npm's e131 as a node that gets one universe
both by unicast and by its multicast group, npm's dmxnet as two Art-Net nodes of one universe,
tshark's ACN dissector on two links for the universe discovery and the end of the streams, and
npm's sacn in a second namespace beyond the second link. Runs inside in_private_network.sh; the
second link and its namespace are the test's own."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from common import EFFECTS, LED_COLORS, settings
from harness import Desktop, wait_for

PEER = "192.0.2.2"
SECOND_NODE = "192.0.2.3"
FAR = "198.51.100.2"  # beyond the second link, in a namespace of its own
TONE_HZ = 1000.0
RECEIVERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "receivers")
DISCOVERY_GROUP = "239.255.250.214"


def run(args):
    return subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=20, check=True)


def have_receivers():
    return os.path.isdir(os.path.join(RECEIVERS, "node_modules", "e131"))


class Lines:
    """A process whose JSON lines on stdout are collected as they come."""

    def __init__(self, args):
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, cwd=RECEIVERS)
        self.items = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.items.append(json.loads(line))

    def got(self):
        with self.lock:
            return list(self.items)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.reader.join(10)
        return self.proc.stderr.read()


class Tshark:
    """tshark capturing sACN on one interface (by a capture filter), with the ACN heuristic on;
    `prefix`: how to run it in another namespace."""

    FIELDS = ("frame.time_epoch", "ip.dst", "ip.ttl", "acn.dmx.universe", "acn.dmx.seq_number",
              "acn.dmx.option_s", "udp.payload")

    def __init__(self, interface, folder, prefix=()):
        self.file = os.path.join(folder, f"capture-{interface}.pcapng")
        self.log = open(os.path.join(folder, f"tshark-{interface}.log"), "w")
        self.proc = subprocess.Popen(
            [*prefix, "tshark", "-n", "-i", interface, "-f", "udp port 5568", "-w", self.file],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)

    def started(self):
        with open(self.log.name) as f:
            return "Capturing on" in f.read()

    def packets(self):
        """Stops the capture; each packet's fields, dissected by tshark."""
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait(20)
        self.log.close()
        fields = [a for f in self.FIELDS for a in ("-e", f)]
        out = run(["tshark", "-n", "-r", self.file, "--enable-heuristic", "acn",
                   "-o", "acn.dmx_enable:TRUE", "-T", "fields", "-E", "separator=|", *fields])
        rows = []
        for line in out.stdout.splitlines():
            row = dict(zip(self.FIELDS, line.split("|")))
            rows.append(row)
        return rows

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)


def discovery_pages(rows):
    """The (ttl, universes) of the universe discovery packets (decoded from their bytes) in
    bursts: those less than a second apart."""
    bursts = []
    last = None
    for r in rows:
        if r["ip.dst"] != DISCOVERY_GROUP:
            continue
        b = bytes.fromhex(r["udp.payload"])
        universes = [b[i] << 8 | b[i + 1] for i in range(120, len(b) - 1, 2)]
        t = float(r["frame.time_epoch"])
        if last is None or t - last > 1.0:
            bursts.append([])
        last = t
        bursts[-1].append((int(r["ip.ttl"]), universes))
    return bursts


class FarNamespace:
    """A second link (orby0, 198.51.100.1) to a namespace of its own whose end (orby1, FAR)
    joins multicast there: a device beyond it."""

    def __init__(self):
        run(["ip", "link", "add", "orby0", "type", "veth", "peer", "name", "orby1"])
        self.holder = subprocess.Popen(["unshare", "-n", "sleep", "300"])
        own = os.readlink("/proc/self/ns/net")
        path = f"/proc/{self.holder.pid}/ns/net"
        assert wait_for(lambda: os.path.exists(path) and os.readlink(path) != own, 5)
        run(["ip", "link", "set", "orby1", "netns", str(self.holder.pid)])
        for args in (["ip", "link", "set", "lo", "up"],
                     ["ip", "addr", "add", FAR + "/24", "dev", "orby1"],
                     ["ip", "link", "set", "orby1", "up"],
                     ["ip", "route", "add", "224.0.0.0/4", "dev", "orby1"]):
            run(self.inside(args))
        run(["ip", "addr", "add", "198.51.100.1/24", "dev", "orby0"])
        run(["ip", "link", "set", "orby0", "up"])

    def inside(self, args):
        return ["nsenter", "-t", str(self.holder.pid), "-n", *args]

    def close(self):
        subprocess.run(["ip", "link", "del", "orby0"], capture_output=True)
        self.holder.kill()
        self.holder.wait(10)


class ReceiversTest(unittest.TestCase):
    def setUp(self):
        if os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") != "1":
            self.skipTest("runs only inside in_private_network.sh")
        if not have_receivers():
            self.fail("the receivers are not installed: scripts/setup.sh with ORBILUX_TESTS=1")

    def start(self, name, network):
        keys = dict(Preset="t", Language="English", AudioSource="null.monitor", LightDelay=0,
                    **{f"fr{n}": 15 for n in range(1, 19)})
        files = {"setting.dat": settings(**keys), "LedColor.dat": LED_COLORS,
                 "effect.sdu": EFFECTS, "network.dat": network,
                 "t.patt": settings(Bright=15, Level=35, ARU=35,
                                    **{"EFFECT CMU": 1, "EFFECT SDU": 0, "EFFECT DELAY": 0})}
        desk = Desktop(name, data_files=("effect.sdu", "English.lng"), files=files)
        self.addCleanup(desk.close)
        desk.start_program()
        tone = desk.play(6.0, TONE_HZ, dbfs=-12)
        self.addCleanup(tone.kill)
        return desk

    def receiver(self, *args, prefix=()):
        r = Lines([*prefix, "node", "record.js", *args])
        self.addCleanup(r.stop)
        self.assertTrue(wait_for(lambda: any(i.get("ready") for i in r.got()), 10),
                        f"receiver {args} did not start")
        return r

    def test_a_node_that_gets_a_universe_by_unicast_and_its_group_sees_one_stream(self):
        run(["ip", "addr", "add", SECOND_NODE + "/24", "dev", "orbx1"])
        network = (f"[Output1]\r\nProtocol = sACN\r\nHost = {PEER}\r\nUniverse = 1\r\n"
                   "[Output2]\r\nProtocol = sACN\r\nUniverse = 1\r\nStart = 101\r\n"
                   f"[Output3]\r\nProtocol = Art-Net\r\nHost = {PEER}\r\nUniverse = 0\r\n"
                   f"[Output4]\r\nProtocol = Art-Net\r\nHost = {SECOND_NODE}\r\nUniverse = 0\r\n"
                   "Start = 19\r\n")
        node = self.receiver("e131", "1")
        artnet = self.receiver("dmxnet", PEER)
        desk = self.start("receivers-one", network)
        lit = lambda p: len(p.get("slots", "")) > 300 and p["slots"][2 * 110] != "0"  # channel 11
        self.assertTrue(wait_for(lambda: any(lit(p) for p in node.got()), 8),
                        "the tone never lit the multicast member's slots")
        time.sleep(2.0)
        self.assertEqual(desk.exit_program(), 0)
        time.sleep(0.3)

        got = [p for p in node.got() if p.get("universe") == 1]
        accepted = [p for p in got if p["event"] == "packet"]
        dropped = [p for p in got if p["event"] == "out-of-order"]
        self.assertGreaterEqual(len(accepted), 5)
        # Each packet came by both ways, the same bytes: its twin is beside it.
        for i, p in enumerate(got):
            twins = [q for q in got[max(0, i - 3):i + 4] if q is not p and q["seq"] == p["seq"]]
            self.assertTrue(twins, f"packet {p['seq']} came one way only")
            self.assertEqual((twins[0]["slots"], twins[0]["terminated"]),
                             (p["slots"], p["terminated"]), f"sequence {p['seq']}: two contents")
        for a, b in zip(accepted, accepted[1:]):
            self.assertEqual((b["seq"] - a["seq"]) % 256, 1, "one counter, every packet once")
        first = got.index(accepted[0])
        for p in dropped:  # the second copy of each packet, by the other way
            if p["seq"] == 0 and got.index(p) < first:
                continue  # e131 starts as if it had seen sequence 0: both copies of it go
            self.assertIn(p["seq"], {a["seq"] for a in accepted}, "dropped one it never had")
        print(f"e131: {len(accepted)} packets, {len(dropped)} second copies dropped")
        self.assertTrue(accepted[-1]["terminated"])
        both = [p for p in accepted if lit(p) and p["slots"][2 * 10] != "0"]
        self.assertTrue(both, "no packet with both members' slots lit")

        frames = [p for p in artnet.got() if p.get("event") == "packet"]
        self.assertGreaterEqual(len(frames), 4)
        for i, p in enumerate(frames):
            twins = [q for q in frames[max(0, i - 3):i + 4]
                     if q is not p and q["seq"] == p["seq"]]
            self.assertTrue(twins, f"Art-Net packet {p['seq']} reached one node only")
            self.assertEqual(twins[0]["slots"], p["slots"], f"Art-Net {p['seq']}: two contents")
        self.assertTrue(any(p["slots"][2 * (18 + 10):2 * (18 + 11)] != "00" for p in frames),
                        "the second node's slots lit in the one stream")
        print(f"dmxnet: {len(frames)} packets, each to both nodes")

    def test_discovery_per_link_and_stream_ends_spaced(self):
        far = FarNamespace()
        self.addCleanup(far.close)
        network = (f"[Output1]\r\nProtocol = sACN\r\nHost = {PEER}\r\nUniverse = 1\r\n"
                   "[Output2]\r\nProtocol = sACN\r\nUniverse = 2\r\n"
                   "[Output3]\r\nProtocol = sACN\r\nUniverse = 5\r\nInterface = orby0\r\n"
                   "TTL = 4\r\n"
                   f"[Output4]\r\nProtocol = sACN\r\nHost = {FAR}\r\nUniverse = 6\r\n"
                   "[Output5]\r\nProtocol = sACN\r\nUniverse = 7\r\nEnabled = 0\r\n"
                   "[Output6]\r\nProtocol = sACN\r\nUniverse = 8\r\nInterface = orby0\r\n"
                   "TTL = 2\r\n")
        folder = tempfile.mkdtemp(prefix="orbilux-e2e-receivers-")
        self.addCleanup(shutil.rmtree, folder, True)
        near_capture = Tshark("orbx1", folder)
        far_capture = Tshark("orby1", folder, far.inside([]))
        for c in (near_capture, far_capture):
            self.addCleanup(c.close)
            self.assertTrue(wait_for(c.started, 15), "tshark did not start")
        far_node = self.receiver("sacn", "5,6", FAR, prefix=far.inside([]))
        desk = self.start("receivers-two", network)
        self.assertTrue(wait_for(lambda: {p.get("universe") for p in far_node.got()} >= {5, 6},
                                 8), "the far receiver never got universes 5 and 6")
        time.sleep(1.5)
        self.assertEqual(desk.exit_program(), 0)
        time.sleep(0.3)
        near = near_capture.packets()
        far_rows = far_capture.packets()

        # One page per link every period (the first at start), only its universes, whatever
        # their destinations, at the highest TTL of its outputs.
        for rows, page in ((near, (1, [1, 2])), (far_rows, (4, [5, 6, 8]))):
            pages = discovery_pages(rows)
            self.assertTrue(pages, rows)
            for burst in pages:
                self.assertEqual(burst, [page])

        # The end of each stream: three Stream_Terminated packets 25 ms apart, one sequence on.
        for rows, universe in ((near, "2"), (far_rows, "5"), (far_rows, "6")):
            data = [r for r in rows if r["acn.dmx.universe"] == universe]
            ends = [r for r in data if r["acn.dmx.option_s"] in ("1", "True")]
            self.assertEqual(len(ends), 3, f"universe {universe}: {data[-5:]}")
            times = [float(r["frame.time_epoch"]) for r in ends]
            gaps = [round((b - a) * 1000) for a, b in zip(times, times[1:])]
            print(f"universe {universe}: Stream_Terminated {gaps} ms apart")
            for gap in gaps:
                self.assertTrue(20 <= gap <= 60, gaps)
            seqs = [int(r["acn.dmx.seq_number"]) for r in data[-4:]]
            self.assertEqual([(b - a) % 256 for a, b in zip(seqs, seqs[1:])], [1, 1, 1])
        far_ends = [p for p in far_node.got() if p.get("terminated")]
        self.assertEqual(sorted(p["universe"] for p in far_ends), [5, 5, 5, 6, 6, 6],
                         "npm sacn saw every copy")


if __name__ == "__main__":
    unittest.main()
