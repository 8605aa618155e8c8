// SPDX-License-Identifier: GPL-3.0-or-later
// Finds the USB light controller among the HID devices by vendor and product id, keeps it open,
// writes reports to it and notices when it is unplugged and plugged in again.
//
// Threads: SetIds, FindDevice, OpenDevice, CloseDevice and PollDevice run on the user-interface
// thread; WriteReport runs on the USB sink's sender thread and, at shutdown, on the
// user-interface thread. `handle_mutex_` guards `handle_` only: WriteReport holds it for the
// write, and the handle is closed or replaced only while holding it, so no write goes through a
// closed handle. The device walk runs outside it, so a slow enumeration never stalls a write.
// `open_` mirrors whether there is a handle, for any thread, without the mutex (so a caller never
// waits behind a write). The ids, LastPresent and DeviceLost belong to the user-interface thread.
// No engine mutex is taken here.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "seams/hid_bus.h"

namespace orbilux {

inline constexpr int kMaxInterfaces = 256;  // the search examines member indices 0..255 only
inline constexpr int kAnyVersion = -1;

class UsbLink {
  public:
    explicit UsbLink(HidBus& bus);
    ~UsbLink();  // closes the handle
    UsbLink(const UsbLink&) = delete;
    UsbLink& operator=(const UsbLink&) = delete;

    // "VID" and "PID" of setting.dat; only the low 16 bits take part in the comparison.
    void SetIds(int64_t vendor_id, int64_t product_id);
    int64_t VendorId() const { return vendor_id_; }
    int64_t ProductId() const { return product_id_; }

    // Whether the index-th matching interface (from 0, in enumeration order) is present.
    // version kAnyVersion matches any version.
    [[nodiscard]] bool FindDevice(int64_t product_id, int64_t vendor_id, int version, int index);
    // The same search; opens the match and makes it the link's handle (closing the old one).
    // False, and no handle, when nothing matches or the open fails.
    [[nodiscard]] bool OpenDevice(int64_t product_id, int64_t vendor_id, int version, int index);
    // One write of exactly `length` bytes; 0 without writing when no device is open, bytes is null
    // or length <= 0; otherwise the bus's result (bytes written or -1).
    int WriteReport(const uint8_t* bytes, int length);
    void CloseDevice();
    bool HasHandle() const;
    // The same answer from any thread without waiting for a write under way; may lag a replace.
    bool IsOpen() const { return open_.load(); }

    // The presence poll (start-up, then every 500 ms): on a change, open or close the device.
    // True when LastPresent changed (the engine then shows the new status).
    bool PollDevice();
    int LastPresent() const { return last_present_; }
    int DeviceLost() const { return device_lost_; }

    // Why the link is not open, as the last poll saw it (user-interface thread).
    enum class Absence { None, NoIds, NotFound, CannotOpen };
    Absence LastAbsence() const { return absence_; }
    const std::string& LastPath() const { return last_path_; }  // of the match, when one was seen

  private:
    std::optional<std::string> FindPath(int64_t product_id, int64_t vendor_id, int version,
                                        int index);
    void ReplaceHandle(HidHandle handle);

    HidBus& bus_;
    int64_t vendor_id_ = 0;                // user-interface thread
    int64_t product_id_ = 0;               // user-interface thread
    int last_present_ = 0;                 // user-interface thread
    int device_lost_ = 0;                  // user-interface thread
    Absence absence_ = Absence::NotFound;  // user-interface thread
    std::string last_path_;                // user-interface thread

    mutable std::mutex handle_mutex_;
    HidHandle handle_ = nullptr;     // guarded by handle_mutex_
    std::atomic<bool> open_{false};  // handle_ != nullptr, written under handle_mutex_
};

}  // namespace orbilux
