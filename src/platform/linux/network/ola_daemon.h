// SPDX-License-Identifier: GPL-3.0-or-later
// The DMX daemon seam on OLA's streaming client library: olad on this machine at its RPC port.
// Never starts olad itself.
#pragma once

#include "seams/dmx_daemon.h"

namespace orbilux {

class OlaDaemon final : public DmxDaemon {
  public:
    OlaDaemon();
    std::unique_ptr<DmxConnection> Connect(uint16_t port) override;
};

}  // namespace orbilux
