// SPDX-License-Identifier: GPL-3.0-or-later
// The seam to the system's HID devices: list them, open one for writing, write a report, close.
// Backends: HidapiBus (Linux hidraw) and, in tests, SimulatedController.
//
// Threads: UsbLink calls Enumerate and Open from the user-interface thread while the worker may be
// inside Write on another handle, so an implementation must allow Enumerate/Open concurrently with
// Write/Close. UsbLink never writes and closes the same handle at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orbilux {

struct HidDeviceInfo {
    std::string path;  // what Open takes
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    uint16_t version = 0;  // release number (bcdDevice)
};

// An open device; opaque to everyone but the bus that made it.
struct HidHandleTag;
using HidHandle = HidHandleTag*;

class HidBus {
  public:
    virtual ~HidBus() = default;
    // Every HID interface present, in the bus's enumeration order (the search's member index).
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // For reading and writing; nullptr when the path cannot be opened.
    [[nodiscard]] virtual HidHandle Open(const std::string& path) = 0;
    // One report; the bytes written or -1.
    virtual int Write(HidHandle handle, const uint8_t* data, size_t length) = 0;
    virtual void Close(HidHandle handle) = 0;
};

}  // namespace orbilux
