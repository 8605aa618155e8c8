#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for a WLED strip, since no real one can exist in a test: answers GET /json/info on
HTTP as WLED does (name, version, LED count), receives DDP on UDP 4048 and counts the packets
and the furthest LED one reached (GET /received; GET /reset starts the count again), and, with --publish, is published over mDNS as _wled._tcp by
avahi-publish-service. Prints "ready" on standard output once it listens.

--audio-sync says what its audio-reactive usermod reports in the info's "u" lines, as WLED's own
does: "none" (a build without it: no lines), "disabled" (only the usermod's on/off button),
"off", "send" or "receive" (its Sync mode, with the audio source's line; in receive mode it counts
the audio-sync packets on UDP --sync-port in /received as "sound", and says "receiving" within
2.5 s of one).

    wled_standin.py ADDRESS --name Kitchen --leds 60 [--http-port 80] [--publish]
        [--audio-sync receive] [--sync-port 11988]
"""

import argparse
import http.server
import json
import signal
import socket
import subprocess
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("address")
    parser.add_argument("--name", default="Kitchen")
    parser.add_argument("--leds", type=int, default=60)
    parser.add_argument("--version", default="0.14.4")
    parser.add_argument("--http-port", type=int, default=80)
    parser.add_argument("--ddp-port", type=int, default=4048)
    parser.add_argument("--publish", action="store_true")
    parser.add_argument("--audio-sync", default="none",
                        choices=("none", "disabled", "off", "send", "receive"))
    parser.add_argument("--sync-port", type=int, default=11988)
    args = parser.parse_args()

    received = {"sound": 0, "packets": 0, "furthest": 0}
    last_sound = [0.0]
    if args.audio_sync == "receive":
        sync = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sync.bind((args.address, args.sync_port))

        def hear():
            while True:
                data = sync.recv(2048)
                if len(data) == 44 and data[:6] == b"00002\0":
                    received["sound"] += 1
                    last_sound[0] = time.monotonic()

        threading.Thread(target=hear, daemon=True).start()
    ddp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    ddp.bind((args.address, args.ddp_port))

    def receive():
        while True:
            data = ddp.recv(2048)
            if len(data) >= 10 and data[0] & 0xC0 == 0x40:
                received["packets"] += 1
                end = (int.from_bytes(data[4:8], "big") + len(data) - 10) // 3
                received["furthest"] = max(received["furthest"], end)

    threading.Thread(target=receive, daemon=True).start()

    info = {"ver": args.version, "vid": 2310130, "leds": {"count": args.leds, "rgbw": False,
            "fps": 0, "maxseg": 32}, "name": args.name, "udpport": 21324, "live": False,
            "brand": "WLED", "product": "FOSS", "arch": "esp32", "mac": "0200000000aa",
            "ip": args.address}

    def usermods():
        if args.audio_sync == "none":
            return None
        on = args.audio_sync != "disabled"
        button = ('<button class="btn btn-xs" onclick="requestJson({AudioReactive:{enabled:%s}});">'
                  '<i class="icons %s">&#xe08f;</i></button>' % ("false" if on else "true",
                                                                 "on" if on else "off"))
        u = {"AudioReactive": [button]}
        if not on:
            return u
        if args.audio_sync == "receive":
            fresh = time.monotonic() - last_sound[0] < 2.5
            u["Audio Source"] = ["UDP sound sync", " - receiving" if fresh else " - idle"]
        else:
            u["Audio Source"] = ["I2S digital", " - quiet"]
        u["Sound Processing"] = ["running"]
        u["UDP Sound Sync"] = [{"off": "off", "send": "send mode",
                                "receive": "receive mode"}[args.audio_sync]]
        return u

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if self.path == "/json/info":
                u = usermods()
                body = json.dumps(info if u is None else dict(info, u=u)).encode()
            elif self.path == "/received":
                body = json.dumps(received).encode()
            elif self.path == "/reset":
                received.update(sound=0, packets=0, furthest=0)
                body = json.dumps(received).encode()
            else:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *a):
            pass

    server = http.server.ThreadingHTTPServer((args.address, args.http_port), Handler)
    publishers = []
    if args.publish:
        # The host name with this address, then the service on it, as a WLED announces itself.
        host = "wled-" + args.name.lower() + ".local"
        publishers = [
            subprocess.Popen(["avahi-publish-address", "-R", host, args.address],
                             stdin=subprocess.DEVNULL),
            subprocess.Popen(["avahi-publish-service", "-H", host, args.name, "_wled._tcp",
                              str(args.http_port)], stdin=subprocess.DEVNULL),
        ]
    print("ready", flush=True)
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    try:
        server.serve_forever()
    finally:
        for p in publishers:
            p.terminate()


if __name__ == "__main__":
    sys.exit(main())
