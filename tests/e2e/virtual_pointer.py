# SPDX-License-Identifier: GPL-3.0-or-later
"""A pointer for a compositor without input devices (a headless sway): a Wayland client that
speaks the wire protocol itself and makes a virtual pointer through wlroots'
zwlr_virtual_pointer_manager_v1. Commands on stdin, one a line: `move X Y` (output pixels),
`press BUTTON`, `release BUTTON` (272 left, 273 right); it answers `ok` to each."""

import os
import socket
import struct
import sys
import time

BTN = {"left": 272, "right": 273}


class Wire:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<IHH", obj, opcode, 8 + len(payload)) + payload)

    def events(self):
        """Every event up to the answer of a wl_display.sync: (object, opcode, payload)."""
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))
        out = []
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < struct.unpack_from(
                    "<IHH", self.buffer)[2]:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise RuntimeError("the compositor closed the connection")
                self.buffer += chunk
            obj, opcode, size = struct.unpack_from("<IHH", self.buffer)
            payload, self.buffer = self.buffer[8:size], self.buffer[size:]
            if obj == 1 and opcode == 0:  # wl_display.error
                raise RuntimeError(f"protocol error {payload!r}")
            if obj == callback:
                return out
            out.append((obj, opcode, payload))


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def read_string(payload, at):
    length = struct.unpack_from("<I", payload, at)[0]
    text = payload[at + 4:at + 4 + length - 1].decode()
    return text, at + 4 + length + (-length % 4)


def main():
    runtime = os.environ["XDG_RUNTIME_DIR"]
    wire = Wire(os.path.join(runtime, os.environ.get("WAYLAND_DISPLAY", "wayland-0")))
    registry = wire.new_id()
    wire.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    globals_ = {}
    for obj, opcode, payload in wire.events():
        if obj == registry and opcode == 0:  # wl_registry.global: name, interface, version
            name = struct.unpack_from("<I", payload)[0]
            interface, at = read_string(payload, 4)
            globals_[interface] = (name, struct.unpack_from("<I", payload, at)[0])

    def bind(interface, version):
        if interface not in globals_:
            raise RuntimeError(f"the compositor offers no {interface}")
        new = wire.new_id()
        wire.send(registry, 0, struct.pack("<I", globals_[interface][0]) + string(interface) +
                  struct.pack("<II", version, new))
        return new
    seat = bind("wl_seat", 1)
    manager = bind("zwlr_virtual_pointer_manager_v1", 1)
    pointer = wire.new_id()
    wire.send(manager, 0, struct.pack("<II", seat, pointer))  # create_virtual_pointer
    wire.events()
    width, height = int(sys.argv[1]), int(sys.argv[2])
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        now = int(time.monotonic() * 1000) & 0xFFFFFFFF
        if words[0] == "move":  # motion_absolute: time, x, y, x_extent, y_extent
            wire.send(pointer, 1, struct.pack("<IIIII", now, int(words[1]), int(words[2]),
                                              width, height))
        else:  # button: time, button, state
            wire.send(pointer, 2, struct.pack("<III", now, BTN[words[1]],
                                              1 if words[0] == "press" else 0))
        wire.send(pointer, 4, struct.pack("<I", now))  # frame
        wire.events()
        print("ok", flush=True)


if __name__ == "__main__":
    main()
