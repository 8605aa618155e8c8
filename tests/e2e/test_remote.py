# SPDX-License-Identifier: GPL-3.0-or-later
"""The phone remote end to end: a real headless chromium opens the pairing link, sees the 18
lamps follow a tone played into PulseAudio, taps Next mode and the program's preset file takes
the new mode while a second page sees it; the token, the Origin, the throttle and the bounds
against real requests; the network case with the browser in a namespace of its own; the
program's CPU and wake-ups with two pages open beside none. Runs inside in_private_network.sh."""

import http.client
import os
import shutil
import socket
import subprocess
import time
import unittest

from common import EFFECTS, LED_COLORS, settings
from devtools import CHROMIUM, Browser
from harness import Desktop, wait_for

PORT = 8431
TONE_HZ = 1000.0
HOST_ADDRESS = "192.0.2.1"
PHONE_ADDRESS = "192.0.2.2"


def make_desk(name, lan=False):
    keys = dict(Preset="t", Language="English", AudioSource="null.monitor", Remote=1,
                RemoteLan=1 if lan else 0, **{f"fr{n}": 15 for n in range(1, 19)})
    files = {"setting.dat": settings(**keys), "LedColor.dat": LED_COLORS, "effect.sdu": EFFECTS,
             "t.patt": settings(Bright=15, Level=35, ARU=35,
                                **{"EFFECT CMU": 1, "EFFECT SDU": 0, "EFFECT DELAY": 0})}
    return Desktop(name, data_files=("effect.sdu", "English.lng"), files=files)


def request(head, host="127.0.0.1"):
    """One raw request; the answer's status line and headers."""
    with socket.create_connection((host, PORT), timeout=5) as s:
        s.sendall(head.encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    return answer.decode(errors="replace")


def upgrade_head(extra, host="127.0.0.1"):
    return (f"GET /socket HTTP/1.1\r\nHost: {host}:{PORT}\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
            f"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n{extra}\r\n")


def thread_switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


LIT = "[...document.querySelectorAll('.lamp')].filter(l => l.dataset.lit === '1').length"
LAMPS = "document.querySelectorAll('.lamp').length"


@unittest.skipUnless(os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") == "1",
                     "needs the private network of in_private_network.sh")
@unittest.skipUnless(CHROMIUM, "chromium is missing: ORBILUX_TESTS=1 scripts/setup.sh installs it")
class RemoteTest(unittest.TestCase):
    def start(self, name, lan=False):
        desk = make_desk(name, lan)
        self.addCleanup(desk.close)
        desk.env["ORBILUX_LOG"] = "debug"  # every line, to see that none holds the token
        desk.start_program()
        self.assertTrue(wait_for(lambda: desk.exists("remote.key"), 10), "no token file")
        self.assertEqual(os.stat(desk.path("remote.key")).st_mode & 0o777, 0o600)
        token = desk.read("remote.key").decode().strip()
        self.assertTrue(wait_for(lambda: self._answers(lan), 10), "the server never answered")
        return desk, token

    @staticmethod
    def _answers(lan):
        try:
            request(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\n\r\n")
            return True
        except OSError:
            return False

    def browser(self, desk, prefix=()):
        b = Browser(prefix, os.path.join(desk.folder, "chromium.log"))
        self.addCleanup(b.close)
        return b

    def test_page_follows_a_tone_and_next_mode_reaches_the_program_and_the_other_page(self):
        desk, token = self.start("remote")
        # What the window's QR code carries.
        link = f"http://127.0.0.1:{PORT}/?t={token}"
        browser = self.browser(desk)
        first = browser.open_page(link)
        second = browser.open_page(f"http://127.0.0.1:{PORT}/")  # the cookie only
        for page in (first, second):
            self.assertTrue(wait_for(lambda: browser.evaluate(page, LAMPS) == 18, 10))
            self.assertTrue(wait_for(lambda: browser.evaluate(
                page, "document.getElementById('modes').options.length") == 6, 10))
        self.assertEqual(browser.evaluate(first, "location.href"), f"http://127.0.0.1:{PORT}/",
                         "the token left the address bar")
        self.assertEqual(browser.evaluate(first, "document.cookie"), "", "the cookie is HttpOnly")
        self.assertEqual(browser.evaluate(first, "document.getElementById('next-mode')"
                                                 ".textContent"), "Next mode")

        self.assertEqual(browser.evaluate(first, LIT), 0, "silence: every lamp dark")
        tone = desk.play(8.0, TONE_HZ, dbfs=-12)
        self.assertTrue(wait_for(lambda: browser.evaluate(first, LIT) > 0, 6),
                        "the lamps never lit with the tone")
        # Live: with a second tone beating against the first the level moves every cycle, and
        # the state comes at the cycle's rate.
        beat = desk.play(8.0, TONE_HZ + 3.0, dbfs=-12)
        updates = browser.evaluate(first, "new Promise(done => { let n = 0; const s = new "
                                          "WebSocket(`ws://${location.host}/socket`); s.onmessage ="
                                          " () => ++n; setTimeout(() => { s.close(); done(n); },"
                                          " 2000); })")
        print(f"state messages in 2 s with a beating tone: {updates}")
        self.assertGreater(updates, 20)
        screenshot = "/tmp/orbilux-remote-page.png"
        browser.screenshot(first, screenshot)
        shutil.copy(screenshot, os.path.join(desk.folder, "page.png"))

        mode_before = browser.evaluate(second, "document.getElementById('modes').selectedIndex")
        browser.evaluate(second, "window.changedAt = null; new MutationObserver(() => "
                                 "{ window.changedAt = window.changedAt || Date.now(); })"
                                 ".observe(document.getElementById('modes'),"
                                 " {attributes: true, attributeFilter: ['data-selected']})")
        tapped_at = browser.evaluate(first, "Date.now()")
        browser.tap(first, "#next-mode")
        self.assertTrue(wait_for(lambda: browser.evaluate(second, "window.changedAt"), 5),
                        "the second page never saw the new mode")
        latency = browser.evaluate(second, "window.changedAt") - tapped_at
        print(f"Next mode on one page to the other page: {latency} ms")
        self.assertEqual(browser.evaluate(second, "document.getElementById('modes').selectedIndex"),
                         (mode_before + 1) % 6)
        self.assertTrue(wait_for(lambda: browser.evaluate(first, "document.getElementById("
                                                                 "'error').textContent") == "", 2))
        tone.kill()
        beat.kill()
        self.assertEqual(desk.exit_program(), 0)
        self.assertIn(f"EFFECT CMU = {mode_before + 1}\r\n".encode(), desk.read("t.patt"))
        with open(os.path.join(desk.folder, "program.log"), errors="replace") as f:
            log = f.read()
        self.assertIn("remote: listening on 127.0.0.1, port 8431", log)
        self.assertNotIn(token, log, "the token never goes to the log")
        self.assertNotIn(token.encode(), desk.read("setting.dat"))

    def test_refuses_without_the_token_a_wrong_origin_a_flood_and_a_bad_message(self):
        desk, token = self.start("remote-refusals")
        cookie = f"Cookie: orbilux_remote={token}\r\n"
        own = f"Origin: http://127.0.0.1:{PORT}\r\n"
        self.assertTrue(request(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\n\r\n")
                        .startswith("HTTP/1.1 401"))
        self.assertTrue(request(upgrade_head(own)).startswith("HTTP/1.1 401"))
        self.assertTrue(request(upgrade_head(cookie + "Origin: http://lights.example\r\n"))
                        .startswith("HTTP/1.1 403"))
        answer = request(upgrade_head(cookie + own))
        self.assertTrue(answer.startswith("HTTP/1.1 101"), answer)

        # A page whose socket misbehaves loses it; another page and the program carry on.
        browser = self.browser(desk)
        page = browser.open_page(f"http://127.0.0.1:{PORT}/?t={token}")
        other = browser.open_page(f"http://127.0.0.1:{PORT}/")
        self.assertTrue(wait_for(lambda: browser.evaluate(other, LAMPS) == 18, 10))
        for what, message in (("oversized", "'x'.repeat(300)"), ("malformed", "'next  mode'")):
            code = browser.evaluate(page, "new Promise(done => { const s = new WebSocket("
                                          "`ws://${location.host}/socket`); s.onopen = () => "
                                          f"s.send({message}); s.onclose = e => done(e.code); }})")
            self.assertIn(code, (1002, 1006, 1009), what)
        self.assertIsNone(desk.program.poll(), "the program is unaffected")
        version = browser.evaluate(other, "document.body.dataset.version")
        tone = desk.play(3.0, TONE_HZ, dbfs=-12)
        self.assertTrue(wait_for(lambda: browser.evaluate(
            other, "document.body.dataset.version") != version, 5), "the other page went still")
        tone.kill()

        # Ten wrong tokens from this address: it waits, even with the right one.
        for _ in range(10):
            self.assertTrue(request(f"GET /?t={'0' * 64} HTTP/1.1\r\nHost: 127.0.0.1:{PORT}"
                                    "\r\n\r\n").startswith("HTTP/1.1 401"))
        self.assertTrue(request(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\n{cookie}\r\n")
                        .startswith("HTTP/1.1 429"))
        self.assertEqual(desk.exit_program(), 0)

    def test_phones_on_the_network_reach_it_from_another_namespace(self):
        desk, token = self.start("remote-lan", lan=True)
        # The phone's side: the veth peer moved into a namespace of its own.
        holder = subprocess.Popen(["unshare", "-n", "sleep", "600"])
        self.addCleanup(lambda: (holder.kill(), holder.wait()))
        time.sleep(0.3)
        pid = str(holder.pid)
        into = ["nsenter", "-t", pid, "-n"]
        subprocess.run(["ip", "link", "set", "orbx1", "netns", pid], check=True)
        subprocess.run([*into, "ip", "link", "set", "lo", "up"], check=True)
        subprocess.run([*into, "ip", "addr", "add", f"{PHONE_ADDRESS}/24", "dev", "orbx1"],
                       check=True)
        subprocess.run([*into, "ip", "link", "set", "orbx1", "up"], check=True)
        browser = self.browser(desk, prefix=into)
        page = browser.open_page(f"http://{HOST_ADDRESS}:{PORT}/?t={token}")
        self.assertTrue(wait_for(lambda: browser.evaluate(page, LAMPS) == 18, 15))
        self.assertTrue(wait_for(lambda: browser.evaluate(
            page, "document.getElementById('presets').options.length") > 0, 10))
        tone = desk.play(4.0, TONE_HZ, dbfs=-12)
        self.assertTrue(wait_for(lambda: browser.evaluate(page, LIT) > 0, 6))
        tone.kill()
        self.assertEqual(desk.exit_program(), 0)

    def test_cpu_and_wake_ups_with_two_pages_beside_none(self):
        desk, token = self.start("remote-cost")
        pid = desk.program.pid
        tone = desk.play(30.0, TONE_HZ, dbfs=-12)

        def measure(seconds=5.0):
            cpu, switches = cpu_seconds(pid), thread_switches(pid)
            time.sleep(seconds)
            return ((cpu_seconds(pid) - cpu) / seconds * 100,
                    (thread_switches(pid) - switches) / seconds)

        time.sleep(1.0)
        none = measure()
        browser = self.browser(desk)
        pages = [browser.open_page(f"http://127.0.0.1:{PORT}/?t={token}"),
                 browser.open_page(f"http://127.0.0.1:{PORT}/")]
        for page in pages:
            self.assertTrue(wait_for(lambda: browser.evaluate(page, LAMPS) == 18, 10))
        two = measure()
        print(f"no page: {none[0]:.1f} % CPU, {none[1]:.0f} wake-ups/s; "
              f"two pages: {two[0]:.1f} % CPU, {two[1]:.0f} wake-ups/s")
        tone.kill()
        self.assertEqual(desk.exit_program(), 0)


if __name__ == "__main__":
    unittest.main()
