#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The whole program's CPU with four network outputs (sACN dimmer, sACN rgb, Art-Net, DDP 18 x 1)
during music, at the default Step (40: switched-off channels fall, frames every 25 ms meanwhile)
beside the same run at Step 255 (switched off at once), with the network helper's wake-ups a
second, and the helper's wake-ups a second in 10 s of silence before. The music is a tone that comes and goes (0.2 s on, 0.3 s off, three pitches in turn), so
that channels switch off often. Runs inside tests/e2e/in_private_network.sh (the outputs send to
192.0.2.2 there); each figure the median of the runs.

    tests/e2e/in_private_network.sh python3 bench/network_fall_figures.py build/program [runs]
"""

import array
import math
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
from process_figures import cpu_seconds, thread_figures, thread_rates  # noqa: E402

SECONDS = 20

NETWORK_DAT = (
    "[Output1]\r\nProtocol = sACN\r\nHost = 192.0.2.2\r\nUniverse = 1\r\n"
    "[Output2]\r\nProtocol = sACN\r\nHost = 192.0.2.2\r\nUniverse = 2\r\nLayout = rgb\r\n"
    "[Output3]\r\nProtocol = Art-Net\r\nHost = 192.0.2.2\r\nUniverse = 1\r\n"
    "[Output4]\r\nProtocol = DDP\r\nHost = 192.0.2.2\r\n")


def pulsed_music(path, seconds):
    rate = harness.SAMPLE_RATE
    amp = 32767 * math.sqrt(2) * 10 ** (-14 / 20)
    samples = array.array("h")
    pitches = (110.0, 880.0, 3520.0)
    for n in range(int(seconds * 2)):
        step = 2 * math.pi * pitches[n % 3] / rate
        samples.extend(int(amp * math.sin(step * i)) for i in range(int(0.2 * rate)))
        samples.extend(0 for _ in range(int(0.3 * rate)))
    if sys.byteorder != "little":
        samples.byteswap()
    with open(path, "wb") as f:
        samples.tofile(f)


def one_run(i, step):
    preset = (f"Bright = 11\r\nStep = {step}\r\nLevel = 35\r\nARU = 35\r\nEFFECT CMU = 2\r\n"
              "EFFECT SDU = 1\r\nEFFECT FILE = effect.sdu\r\nEFFECT DELAY = 2\r\n")
    files = {"setting.dat": "AudioSource = null.monitor\r\nLanguage = English\r\nPreset = Default\r\n",
             "Default.patt": preset, "network.dat": NETWORK_DAT}
    desk = harness.Desktop(f"netfall{i}-{step}", files=files,
                           data_files=("English.lng", "effect.sdu"))
    try:
        p = desk.start_program(wait_tray=True)
        time.sleep(2)
        th0, t0 = thread_figures(p.pid), time.monotonic()
        time.sleep(10)
        quiet = thread_rates(th0, thread_figures(p.pid), time.monotonic() - t0)
        quiet_wakes = quiet.get("orbilux-net", (0.0, 0.0))[0]
        music = os.path.join(desk.folder, "music.raw")
        pulsed_music(music, SECONDS + 4)
        with open(music, "rb") as data:
            player = subprocess.Popen(
                ["pacat", "--playback", "-d", "null", "--rate", str(harness.SAMPLE_RATE),
                 "--channels", "1", "--format", "s16le", "--latency-msec", "50"],
                env=desk.env, stdin=data, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
        desk.procs.append(player)
        time.sleep(2)
        th0 = thread_figures(p.pid)
        c0, t0 = cpu_seconds(p.pid), time.monotonic()
        time.sleep(SECONDS)
        elapsed = time.monotonic() - t0
        cpu = (cpu_seconds(p.pid) - c0) / elapsed
        net = thread_rates(th0, thread_figures(p.pid), elapsed).get("orbilux-net", (0.0, 0.0))
        player.kill()
        desk.exit_program()
        return cpu, net[0], net[1] / elapsed, quiet_wakes
    finally:
        desk.close()


def main():
    # Its outputs send to a documentation address that exists only inside the launcher's namespace.
    if os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") != "1":
        sys.exit("run it inside tests/e2e/in_private_network.sh")
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    harness.PROGRAM_DIR = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    for step in (40, 255):
        got = [one_run(i, step) for i in range(runs)]
        cpu = statistics.median(g[0] for g in got)
        wakes = statistics.median(g[1] for g in got)
        net_cpu = statistics.median(g[2] for g in got)
        quiet = statistics.median(g[3] for g in got)
        print(f"Step {step}: CPU {100 * cpu:.2f} %, orbilux-net {wakes:.1f} wake-ups/s, "
              f"{100 * net_cpu:.3f} % CPU; in silence orbilux-net {quiet:.2f} wake-ups/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
