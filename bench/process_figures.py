#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-process figures of Orbilux on this machine, each the median of several runs:
time from start to the tray icon, CPU use over 30 s of silence and over 30 s of music played into
a null sink, peak resident memory, and per thread the wake-ups a second and the share of the CPU
time. Beside the music, cava (20 frames a second, 18 bars, raw output to /dev/null) hears the
same source in the same run, and the ratio of the two CPU figures is printed.

    python3 bench/process_figures.py build/program [runs]

Side by side: two program folders, one run of each in turn, per thread the wake-ups a second and
the CPU of one core over 20 s of music that comes and goes (channels falling at Step 40), with no
network output, and with four network outputs (sACN, sACN rgb, Art-Net, DDP) to a stand-in
receiver at 192.0.2.2, so only inside the private-network launcher:

    tests/e2e/in_private_network.sh python3 bench/process_figures.py --side-by-side \
        BEFORE_FOLDER AFTER_FOLDER [runs]

With a hold-back next to without: one program folder, the same four outputs fading, one run
without a hold-back and one with Delay = 200 on every output in turn:

    tests/e2e/in_private_network.sh python3 bench/process_figures.py --hold-back FOLDER [runs]
"""

import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402

SECONDS = 30


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime


def thread_figures(pid):
    """{thread name: (wake-ups, CPU seconds)} summed over the threads of that name; the first
    thread is "main". A wake-up is a voluntary context switch: the thread slept and was woken
    again."""
    ticks = os.sysconf("SC_CLK_TCK")
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = "main" if int(tid) == pid else f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                wakes = next(int(line.split()[1]) for line in f
                             if line.startswith("voluntary_ctxt_switches:"))
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, StopIteration):
            continue  # the thread ended meanwhile
        w, c = out.get(name, (0, 0.0))
        out[name] = (w + wakes, c + (int(fields[11]) + int(fields[12])) / ticks)
    return out


def thread_rates(before, after, seconds):
    """{name: (wake-ups a second, CPU seconds)} between two thread_figures."""
    return {name: ((w - before.get(name, (0, 0))[0]) / seconds,
                   c - before.get(name, (0, 0.0))[1])
            for name, (w, c) in after.items()}


CAVA_CONFIG = """[general]
framerate = 20
bars = 18
[input]
method = pulse
source = null.monitor
[output]
method = raw
raw_target = /dev/null
data_format = binary
"""


def start_cava(desk):
    """cava on the same source as the program, or None when it is not installed."""
    if shutil.which("cava") is None:
        return None
    config = desk.path("cava.conf")
    with open(config, "w") as f:
        f.write(CAVA_CONFIG)
    p = subprocess.Popen(["cava", "-p", config], env=desk.env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    desk.procs.append(p)
    return p


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def one_run(i):
    files = {"setting.dat": "AudioSource = null.monitor\r\nLanguage = English\r\nPreset = Default\r\n"}
    desk = harness.Desktop(f"bench{i}", files=files,
                           data_files=("English.lng", "Default.patt", "effect.sdu"))
    try:
        start = time.monotonic()
        p = desk.start_program(wait_tray=False)
        harness.wait_for(desk.tray_icon, 20, step=0.005)
        to_tray = time.monotonic() - start
        time.sleep(2)
        c0, t0 = cpu_seconds(p.pid), time.monotonic()
        time.sleep(SECONDS)
        silence = (cpu_seconds(p.pid) - c0) / (time.monotonic() - t0)
        th0 = thread_figures(p.pid)
        c0, t0 = cpu_seconds(p.pid), time.monotonic()
        time.sleep(SECONDS)
        silence = (cpu_seconds(p.pid) - c0) / (time.monotonic() - t0)
        silent_threads = thread_rates(th0, thread_figures(p.pid), time.monotonic() - t0)
        cava = start_cava(desk)
        player = desk.play(SECONDS + 3, 440.0, dbfs=-14)
        time.sleep(2)
        th0 = thread_figures(p.pid)
        c0, t0 = cpu_seconds(p.pid), time.monotonic()
        k0 = cpu_seconds(cava.pid) if cava else 0.0
        time.sleep(SECONDS)
        elapsed = time.monotonic() - t0
        music = (cpu_seconds(p.pid) - c0) / elapsed
        cava_music = (cpu_seconds(cava.pid) - k0) / elapsed if cava else float("nan")
        music_threads = thread_rates(th0, thread_figures(p.pid), elapsed)
        player.wait(10)
        if cava:
            cava.terminate()
            cava.wait(10)
        rss = peak_rss_kib(p.pid)
        desk.exit_program()
        return to_tray, silence, music, rss, cava_music, silent_threads, music_threads
    finally:
        desk.close()


class StandInReceiver:
    """Takes in every datagram to 192.0.2.2 on the sACN, Art-Net and DDP ports and drops it, so
    the outputs send to a receiver as they would to lights."""

    def __init__(self):
        import socket
        import threading
        self.socks = []
        for port in (5568, 6454, 4048):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind(("192.0.2.2", port))
            self.socks.append(s)
        self.stop = False
        self.count = 0
        self.thread = threading.Thread(target=self._drain, daemon=True)
        self.thread.start()

    def _drain(self):
        import select
        while not self.stop:
            for s in select.select(self.socks, [], [], 0.2)[0]:
                s.recv(2048)
                self.count += 1

    def close(self):
        self.stop = True
        self.thread.join()
        for s in self.socks:
            s.close()


def side_by_side_run(folder, label, i, network, network_dat=None):
    """{thread name: (wake-ups a second, CPU share of one core)} and the whole process's CPU of one
    core, over SIDE_SECONDS of music that comes and goes. `network_dat`: in place of the four
    outputs'."""
    import network_fall_figures as fall
    harness.PROGRAM_DIR = folder
    preset = ("Bright = 11\r\nStep = 40\r\nLevel = 35\r\nARU = 35\r\nEFFECT CMU = 2\r\n"
              "EFFECT SDU = 1\r\nEFFECT FILE = effect.sdu\r\nEFFECT DELAY = 2\r\n")
    files = {"setting.dat": "AudioSource = null.monitor\r\nLanguage = English\r\nPreset = Default\r\n",
             "Default.patt": preset}
    if network:
        files["network.dat"] = network_dat or fall.NETWORK_DAT
    desk = harness.Desktop(f"side{i}-{label}-{int(network)}", files=files,
                           data_files=("English.lng", "effect.sdu"))
    try:
        p = desk.start_program(wait_tray=True)
        music = os.path.join(desk.folder, "music.raw")
        fall.pulsed_music(music, SIDE_SECONDS + 4)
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
        time.sleep(SIDE_SECONDS)
        elapsed = time.monotonic() - t0
        cpu = (cpu_seconds(p.pid) - c0) / elapsed
        threads = {name: (w, c / elapsed)
                   for name, (w, c) in thread_rates(th0, thread_figures(p.pid), elapsed).items()}
        player.kill()
        desk.exit_program()
        return threads, cpu
    finally:
        desk.close()


SIDE_SECONDS = 20


def print_columns(title, runs, got, labels):
    print(f"{title} ({runs} runs each, medians): thread, wake-ups a second and CPU "
          f"of one core, {' | '.join(labels)}")
    names = sorted({n for label in got for t, _ in got[label] for n in t})
    for name in names:
        row = []
        for label in labels:
            w = statistics.median(t.get(name, (0, 0))[0] for t, _ in got[label])
            c = statistics.median(t.get(name, (0, 0.0))[1] for t, _ in got[label])
            row.append(f"{w:7.1f} {c * 100:6.3f} %")
        print(f"  {name:<18} {row[0]}  | {row[1]}")
    totals = [statistics.median(cpu for _, cpu in got[label]) * 100 for label in labels]
    print(f"  {'whole process':<18} {'':7} {totals[0]:6.3f} %  | {'':7} {totals[1]:6.3f} %")


def side_by_side(before, after, runs):
    if os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") != "1":
        sys.exit("run it inside tests/e2e/in_private_network.sh")
    receiver = StandInReceiver()
    try:
        for network in (False, True):
            got = {"before": [], "after": []}
            for i in range(runs):
                for label, folder in (("before", before), ("after", after)):
                    got[label].append(side_by_side_run(folder, label, i, network))
            title = "four network outputs fading" if network else "music, no network output"
            print_columns(title, runs, got, ("before", "after"))
    finally:
        print(f"(the stand-in receiver took {receiver.count} datagrams)")
        receiver.close()
    return 0


def hold_back(folder, runs):
    if os.environ.get("ORBILUX_IN_PRIVATE_NETWORK") != "1":
        sys.exit("run it inside tests/e2e/in_private_network.sh")
    import network_fall_figures as fall
    delayed = fall.NETWORK_DAT.replace("\r\n[", "\r\nDelay = 200\r\n[") + "Delay = 200\r\n"
    receiver = StandInReceiver()
    try:
        got = {"without": [], "Delay 200": []}
        for i in range(runs):
            for label, dat in (("without", None), ("Delay 200", delayed)):
                got[label].append(side_by_side_run(folder, label.replace(" ", ""), i, True, dat))
        print_columns("four network outputs fading", runs, got, ("without", "Delay 200"))
    finally:
        print(f"(the stand-in receiver took {receiver.count} datagrams)")
        receiver.close()
    return 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--hold-back":
        runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
        return hold_back(os.path.abspath(sys.argv[2]), runs)
    if len(sys.argv) >= 4 and sys.argv[1] == "--side-by-side":
        runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
        return side_by_side(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]), runs)
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    harness.PROGRAM_DIR = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    results = [one_run(i) for i in range(runs)]
    med = [statistics.median(r[k] for r in results) for k in range(5)]
    print(f"runs: {runs}")
    print(f"start to tray icon: {med[0] * 1000:.0f} ms")
    print(f"CPU over {SECONDS} s of silence: {med[1] * 100:.2f} % of one core")
    print(f"CPU over {SECONDS} s of music: {med[2] * 100:.2f} % of one core")
    print(f"cava on the same music: {med[4] * 100:.2f} % of one core; "
          f"Orbilux / cava: {med[2] / med[4]:.2f}")
    print(f"peak resident memory: {med[3] / 1024:.1f} MiB")
    for label, k in (("silence", 5), ("music", 6)):
        print(f"threads in {label} (median of the runs): name, wake-ups a second, "
              f"share of the process's CPU time")
        names = sorted({n for r in results for n in r[k]})
        for name in names:
            wakes = statistics.median(r[k].get(name, (0, 0))[0] for r in results)
            share = statistics.median(
                r[k].get(name, (0, 0.0))[1] / max(sum(c for _, c in r[k].values()), 1e-9)
                for r in results)
            print(f"  {name:<20} {wakes:7.1f} {share * 100:6.1f} %")
    return 0


if __name__ == "__main__":
    sys.exit(main())
