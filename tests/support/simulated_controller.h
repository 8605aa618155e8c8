// SPDX-License-Identifier: GPL-3.0-or-later
// A simulated 18-channel USB light controller behind the HidBus seam. It lists itself among other
// HID interfaces, decodes every report the way the device does (18 pin states, brightness, step)
// and can be unplugged and plugged in again. Writes through a handle opened before an unplug fail,
// as they do on hidraw.
//
// Threads: every member takes `mutex_`, so the user-interface thread may enumerate and the worker
// write at the same time, and a test may read the decoded state meanwhile.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "outputs/device_reports.h"
#include "seams/hid_bus.h"

namespace orbilux {

// What one simulated controller has understood so far.
struct DecodedState {
    std::array<int, kPinCount> pins{};  // pin n (PD0..PC5, key "OUTn") is entry n - 1, 0/1
    int brightness = -1;                // 0..15; -1 until a brightness byte arrived
    int step_low = -1;                  // 0..15; -1 until received
    int step_high = -1;                 // 0..15; -1 until received
    std::vector<DeviceReport> reports;  // every accepted report, in order
    int rejected_writes = 0;            // wrong length or report id, a command 240..255
    int Step() const { return step_low < 0 || step_high < 0 ? -1 : step_high * 16 + step_low; }
    std::vector<uint8_t> Commands() const;  // the command bytes of `reports`
};

class SimulatedController final : public HidBus {
  public:
    explicit SimulatedController(HidDeviceInfo self);
    ~SimulatedController() override;

    // Interfaces of other devices (keyboards, mice) listed before or after the controller.
    void ListBefore(std::vector<HidDeviceInfo> others);
    void ListAfter(std::vector<HidDeviceInfo> others);
    // A second controller with the controller's ids, listed right after it, with its own state.
    void AddSecondController(std::string path);

    void Unplug();  // the controller (and a second one) leaves the list; its handles go stale
    void Plug();
    bool Plugged() const;
    // Open fails for the controller's path (no access rights, held exclusively elsewhere).
    void RefuseOpen(bool refuse);

    DecodedState State(int which = 0) const;  // 0 the controller, 1 the second one
    void ClearReports();
    int OpenHandles() const;     // handles opened and not yet closed
    int EnumerateCalls() const;  // how many walks the link made
    // Misuse by the caller: a write or close through a handle already closed, or a write to a
    // device that is no controller. A correct link keeps these at 0.
    int Misuse() const;
    // Called after each accepted report with its command byte, outside the lock, on the writing
    // thread; lets a test act "while the device is being written". Set before writes start.
    void SetWriteHook(std::function<void(uint8_t command)> hook);
    // A stalled device: while stalled, every write waits (on the writing thread) until the stall
    // ends, then goes through as usual. StalledWrites counts the writes waiting now.
    void StallWrites(bool stalled);
    int StalledWrites() const;

    std::vector<HidDeviceInfo> Enumerate() override;
    [[nodiscard]] HidHandle Open(const std::string& path) override;
    int Write(HidHandle handle, const uint8_t* data, size_t length) override;
    void Close(HidHandle handle) override;

  private:
    struct Device {
        HidDeviceInfo info;
        int controller = -1;  // index into states_, -1 for other devices
        bool plugged = true;
        int generation = 0;  // raised by each unplug; older handles go stale
    };
    struct Handle {
        size_t device = 0;
        int generation = 0;
        bool open = true;
    };

    Handle* FindHandleLocked(HidHandle handle);
    int Accept(HidHandle handle, const uint8_t* data, size_t length,
               std::function<void(uint8_t)>& hook);
    void DecodeLocked(DecodedState& state, uint8_t command);

    mutable std::mutex mutex_;
    std::condition_variable stall_ended_;  // with mutex_
    bool stalled_ = false;
    int stalled_writes_ = 0;
    std::vector<Device> devices_;                   // in enumeration order
    std::vector<DecodedState> states_;              // one per controller
    std::vector<std::unique_ptr<Handle>> handles_;  // kept until the end, so stale ones are known
    bool refuse_open_ = false;
    int enumerate_calls_ = 0;
    int misuse_ = 0;
    std::function<void(uint8_t)> write_hook_;
};

}  // namespace orbilux
