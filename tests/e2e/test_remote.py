# SPDX-License-Identifier: GPL-3.0-or-later
"""The phone remote end to end: the window opened from the tray menu, its QR code read off the
screen as a phone's camera reads it; a real headless chromium opens that link, sees the 18 lamps
follow a tone played into PulseAudio, taps Next mode and the program's window, its preset file
and a second page take the new mode; the token, the Origin, the throttle and the bounds against
real requests, and the cycle going on after a bad message; a token file that cannot be written;
the network case with the browser in a namespace of its own; the program's CPU and wake-ups with
two pages open beside none. Runs inside in_private_network.sh."""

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
from layout import click_xy, rect

PORT = 8431
TONE_HZ = 1000.0
HOST_ADDRESS = "192.0.2.1"
PHONE_ADDRESS = "192.0.2.2"
REMOTE_WINDOW = "Remote on phone"  # its title in English
MODE_LIST = click_xy("mode_list")
ZBARIMG = shutil.which("zbarimg")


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
# What a socket of the page's own gets in two seconds: the number of state messages, and how far
# the program's state version (one step for each change it made) moved between the first and
# the last.
COUNT_STATES = ("new Promise(done => { const seen = []; const s = new WebSocket("
                "`ws://${location.host}/socket`); s.onmessage = e => { const m = "
                "JSON.parse(e.data); if ('version' in m) seen.push(m.version); }; "
                "setTimeout(() => { s.close(); done([seen.length, seen.length ? "
                "seen[seen.length - 1] - seen[0] : 0]); }, 2000); })")


@unittest.skipUnless(os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") == "1",
                     "needs the private network of in_private_network.sh")
@unittest.skipUnless(CHROMIUM, "chromium is missing: ORBILUX_TESTS=1 scripts/setup.sh installs it")
@unittest.skipUnless(ZBARIMG, "zbarimg is missing: ORBILUX_TESTS=1 scripts/setup.sh installs it")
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

    def scan_the_window(self, desk):
        """Opens the remote's window from the tray menu and reads its QR code off the screen."""
        desk.menu(*Desktop.MENU_REMOTE)
        ids = wait_for(lambda: desk.window_ids(REMOTE_WINDOW, visible_only=True), 10)
        self.assertTrue(ids, "the tray menu did not open the remote's window")
        shot = os.path.join(desk.folder, "remote-window.png")

        def decoded():
            desk.screenshot(ids[0], shot)
            r = subprocess.run([ZBARIMG, "--quiet", "--raw", shot], capture_output=True,
                               text=True)
            return r.stdout.strip() if r.returncode == 0 else None

        link = wait_for(decoded, 5, 0.2)
        self.assertTrue(link, "no QR code read off the window")
        # Out of the way of the main window, whose pixels are read next.
        desk.run(["wmctrl", "-c", REMOTE_WINDOW])
        self.assertTrue(wait_for(lambda: not desk.window_ids(REMOTE_WINDOW, visible_only=True),
                                 5))
        return link

    def browser(self, desk, prefix=()):
        b = Browser(prefix, os.path.join(desk.folder, "chromium.log"))
        self.addCleanup(b.close)
        return b

    def test_page_follows_a_tone_and_next_mode_reaches_the_program_and_the_other_page(self):
        desk, token = self.start("remote")
        link = self.scan_the_window(desk)
        self.assertEqual(link, f"http://127.0.0.1:{PORT}/?t={token}")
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

        # What the window's mode control shows for this mode and the next, taken with the
        # window's own list: one down, then back.
        wid = desk.show_main()
        mode_before = browser.evaluate(second, "document.getElementById('modes').selectedIndex")

        def shown():
            return desk.crop(wid, *rect("mode_list"))

        def settled():
            a = shown()
            time.sleep(0.1)
            return a if shown() == a else None

        desk.choose(wid, MODE_LIST, mode_before, mode_before + 1)
        self.assertTrue(wait_for(lambda: browser.evaluate(
            second, "document.getElementById('modes').selectedIndex") == mode_before + 1, 3))
        shown_next = wait_for(settled, 3)
        self.assertIsNotNone(shown_next)
        desk.choose(wid, MODE_LIST, mode_before + 1, mode_before)
        self.assertTrue(wait_for(lambda: browser.evaluate(
            second, "document.getElementById('modes').selectedIndex") == mode_before, 3))
        self.assertTrue(wait_for(lambda: settled() not in (None, shown_next), 3),
                        "the window's mode control shows the same for two modes")

        self.assertEqual(browser.evaluate(first, LIT), 0, "silence: every lamp dark")
        tone = desk.play(8.0, TONE_HZ, dbfs=-12)
        self.assertTrue(wait_for(lambda: browser.evaluate(first, LIT) > 0, 6),
                        "the lamps never lit with the tone")
        # Live: with a second tone beating against the first the level moves every cycle, and
        # the state comes at the cycle's rate.
        beat = desk.play(8.0, TONE_HZ + 3.0, dbfs=-12)
        updates, _ = browser.evaluate(first, COUNT_STATES)
        print(f"state messages in 2 s with a beating tone: {updates}")
        self.assertGreater(updates, 20)
        screenshot = "/tmp/orbilux-remote-page.png"
        browser.screenshot(first, screenshot)
        shutil.copy(screenshot, os.path.join(desk.folder, "page.png"))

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
        self.assertTrue(wait_for(lambda: shown() == shown_next, 3),
                        "the window's mode control did not take the page's Next mode")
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

        # A page whose socket misbehaves loses it; another page and the program carry on. With
        # two tones beating the level moves every cycle, so the state comes at the cycle's rate:
        # counted before and after, and still coming after.
        browser = self.browser(desk)
        page = browser.open_page(f"http://127.0.0.1:{PORT}/?t={token}")
        other = browser.open_page(f"http://127.0.0.1:{PORT}/")
        self.assertTrue(wait_for(lambda: browser.evaluate(other, LAMPS) == 18, 10))
        tone = desk.play(12.0, TONE_HZ, dbfs=-12)
        beat = desk.play(12.0, TONE_HZ + 3.0, dbfs=-12)
        self.assertTrue(wait_for(lambda: browser.evaluate(other, LIT) > 0, 6))
        before = browser.evaluate(other, COUNT_STATES)
        for what, message in (("oversized", "'x'.repeat(300)"), ("malformed", "'next  mode'")):
            code = browser.evaluate(page, "new Promise(done => { const s = new WebSocket("
                                          "`ws://${location.host}/socket`); s.onopen = () => "
                                          f"s.send({message}); s.onclose = e => done(e.code); }})")
            self.assertIn(code, (1002, 1006, 1009), what)
        self.assertIsNone(desk.program.poll(), "the program is unaffected")
        after = browser.evaluate(other, COUNT_STATES)
        print("with a beating tone, before the bad messages and after: state changes a second "
              f"{before[1] / 2:.1f} and {after[1] / 2:.1f}, messages a second {before[0] / 2:.1f} "
              f"and {after[0] / 2:.1f}")
        # The level changes every cycle: about 20 changes a second, and as many messages, while
        # the cycle runs; a stalled one changes nothing and sends the first state only.
        self.assertGreater(after[1], 20, "the cycle stopped or slowed down after a bad message")
        self.assertGreater(after[0], 20, "the state stopped coming after a bad message")
        tone.kill()
        beat.kill()

        # Ten wrong tokens from this address: it waits, even with the right one.
        for _ in range(10):
            self.assertTrue(request(f"GET /?t={'0' * 64} HTTP/1.1\r\nHost: 127.0.0.1:{PORT}"
                                    "\r\n\r\n").startswith("HTTP/1.1 401"))
        self.assertTrue(request(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\n{cookie}\r\n")
                        .startswith("HTTP/1.1 429"))
        self.assertEqual(desk.exit_program(), 0)

    def test_a_token_file_that_cannot_be_written_keeps_the_remote_off_and_the_rest(self):
        desk = make_desk("remote-no-key")
        self.addCleanup(desk.close)
        os.mkdir(desk.path("remote.key"))  # in the file's way, for root too
        kept = {name: desk.read(name) for name in ("setting.dat", "t.patt")}
        desk.start_program()

        def said():
            with open(os.path.join(desk.folder, "program.log"), errors="replace") as f:
                return [line for line in f.read().splitlines() if "remote: " in line]

        self.assertTrue(wait_for(said, 10), "nothing said")
        self.assertEqual(len(said()), 1, said())
        self.assertTrue(said()[0].endswith("remote: not started: the pairing token's file "
                                           "remote.key cannot be written: Is a directory"),
                        said())
        with self.assertRaises(ConnectionRefusedError, msg="nothing listens"):
            request(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\n\r\n")
        # The window shows no code to scan (its text says why: the window's unit test reads it).
        desk.menu(*Desktop.MENU_REMOTE)
        ids = wait_for(lambda: desk.window_ids(REMOTE_WINDOW, visible_only=True), 10)
        self.assertTrue(ids, "the tray menu did not open the remote's window")
        time.sleep(0.3)
        shot = os.path.join(desk.folder, "remote-window.png")
        desk.screenshot(ids[0], shot)
        self.assertEqual(subprocess.run([ZBARIMG, "--quiet", "--raw", shot],
                                        capture_output=True).returncode, 4, "no QR code")
        self.assertEqual(desk.exit_program(), 0)
        # Every key as it was, Remote = 1 for the next start among them; the keys the test left
        # out follow as the program writes them.
        for name, content in kept.items():
            self.assertTrue(desk.read(name).startswith(content), desk.read(name))
        self.assertIn(b"Remote = 1\r\n", kept["setting.dat"])
        self.assertEqual(os.listdir(desk.path("remote.key")), [])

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
