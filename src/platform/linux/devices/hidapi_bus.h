// SPDX-License-Identifier: GPL-3.0-or-later
// HidBus on the system's hidapi library (hidraw backend).
//
// Threads: Enumerate and Open run on the user-interface thread, Write on the worker, Close under
// UsbLink's handle lock. hidapi's hidraw calls on different handles are independent, and
// enumeration uses a udev context of its own per call, so these may overlap.
#pragma once

#include <string>

#include "log/log.h"
#include "seams/hid_bus.h"

namespace orbilux {

class HidapiBus final : public HidBus {
  public:
    explicit HidapiBus(Log& log);  // hid_init
    ~HidapiBus() override;         // hid_exit; every handle must be closed by then
    HidapiBus(const HidapiBus&) = delete;
    HidapiBus& operator=(const HidapiBus&) = delete;

    bool Initialised() const { return initialised_; }

    std::vector<HidDeviceInfo> Enumerate() override;
    [[nodiscard]] HidHandle Open(const std::string& path) override;
    int Write(HidHandle handle, const uint8_t* data, size_t length) override;
    void Close(HidHandle handle) override;

  private:
    Log& log_;
    bool initialised_ = false;
    std::string last_refused_;  // user-interface thread: a refusal is logged once until it changes
};

}  // namespace orbilux
