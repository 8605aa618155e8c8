// SPDX-License-Identifier: GPL-3.0-or-later
// The seam to the PC's I/O ports: one byte to one port address.
// Backends: PpdevPorts (Linux ppdev) and, in tests, a recorder.
#pragma once

#include <cstdint>

namespace orbilux {

inline constexpr uint16_t kLptDataPort = 888;     // 0x378, data register of the first port
inline constexpr uint16_t kLptControlPort = 890;  // 0x37A, control register (raw register value)

class IoPorts {
  public:
    virtual ~IoPorts() = default;
    // A write that cannot be done is dropped; the next cycle writes again.
    virtual void Write(uint16_t port, uint8_t value) = 0;
};

}  // namespace orbilux
