#!/usr/bin/env python3
"""Whole-process figures of Orbilux on this machine, each the median of several runs:
time from start to the tray icon, CPU use over 30 s of silence and over 30 s of music played into
a null sink, and peak resident memory.

    python3 bench/process_figures.py build/program [runs]
"""

import os
import statistics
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
        player = desk.play(SECONDS + 2, 440.0, dbfs=-14)
        time.sleep(1)
        c0, t0 = cpu_seconds(p.pid), time.monotonic()
        time.sleep(SECONDS)
        music = (cpu_seconds(p.pid) - c0) / (time.monotonic() - t0)
        player.wait(10)
        rss = peak_rss_kib(p.pid)
        desk.exit_program()
        return to_tray, silence, music, rss
    finally:
        desk.close()


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    harness.PROGRAM_DIR = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    results = [one_run(i) for i in range(runs)]
    med = [statistics.median(r[k] for r in results) for k in range(4)]
    print(f"runs: {runs}")
    print(f"start to tray icon: {med[0] * 1000:.0f} ms")
    print(f"CPU over {SECONDS} s of silence: {med[1] * 100:.2f} % of one core")
    print(f"CPU over {SECONDS} s of music: {med[2] * 100:.2f} % of one core")
    print(f"peak resident memory: {med[3] / 1024:.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
