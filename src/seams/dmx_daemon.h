// SPDX-License-Identifier: GPL-3.0-or-later
// A DMX daemon on this machine (OLA's olad) that passes universes on to whatever interfaces it
// drives. Connecting may take a moment, so it is done off the analysis worker.
//
// Threads: Connect from any thread; one DmxConnection from one thread at a time. A Connect or a
// Send may block for as long as the daemon stalls; the caller runs them on threads it need not
// wait for, which share the DmxDaemon (a std::shared_ptr) until they return.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace orbilux {

class DmxConnection {
  public:
    virtual ~DmxConnection() = default;
    // Slots 1..n of `universe`; false when the daemon has gone (the connection is then dead).
    [[nodiscard]] virtual bool Send(unsigned universe, std::span<const uint8_t> slots) = 0;
};

class DmxDaemon {
  public:
    virtual ~DmxDaemon() = default;
    // Null when no daemon answers at `port` on this machine.
    [[nodiscard]] virtual std::unique_ptr<DmxConnection> Connect(uint16_t port) = 0;
};

}  // namespace orbilux
