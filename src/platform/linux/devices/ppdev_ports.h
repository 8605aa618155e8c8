// SPDX-License-Identifier: GPL-3.0-or-later
// IoPorts on Linux ppdev: port 888 is the data register and 890 the control register of the first
// parallel port, /dev/parport0, opened and claimed once.
//
// Threads: the worker writes every cycle, the user-interface thread at shutdown; the caller
// serialises them. The descriptor is set in the constructor and never changes.
#pragma once

#include "seams/io_ports.h"

namespace orbilux {

inline constexpr const char* kParportDevice = "/dev/parport0";

class PpdevPorts final : public IoPorts {
  public:
    explicit PpdevPorts(const char* device = kParportDevice);
    ~PpdevPorts() override;  // releases and closes
    PpdevPorts(const PpdevPorts&) = delete;
    PpdevPorts& operator=(const PpdevPorts&) = delete;

    // False without a port (no device, no access, claimed elsewhere): every write is dropped.
    bool Available() const { return fd_ >= 0; }
    // Why not, when not: the errno of the failed open or claim.
    int OpenError() const { return open_error_; }
    // 888 and 890 only; other ports are ignored.
    void Write(uint16_t port, uint8_t value) override;

  private:
    int fd_ = -1;
    int open_error_ = 0;
};

}  // namespace orbilux
