// An output to a universe of OLA's daemon on this machine, which passes it on to any DMX
// interface it drives. Without a daemon the status says so and Connect is retried every few
// seconds.
//
// Threads: as NetworkLightSink; `mutex_` also guards `connection_`.
#pragma once

#include <memory>

#include "network/light_slots.h"
#include "network/network_light_sink.h"
#include "seams/dmx_daemon.h"

namespace orbilux {

class OlaLightSink final : public NetworkLightSink {
  public:
    OlaLightSink(NetworkOutputConfig config, DmxDaemon& daemon, Log& log);

    void Show(const LightFrame& frame) override;
    void AllOff() override;
    void Connect() override;

  private:
    void SendSlots(const DmxUniverse& slots);

    DmxDaemon& daemon_;
    std::unique_ptr<DmxConnection> connection_;  // guarded by mutex_
    DmxUniverse last_{};                         // engine thread only
};

}  // namespace orbilux
