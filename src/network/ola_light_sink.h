// SPDX-License-Identifier: GPL-3.0-or-later
// An output to a universe of OLA's daemon on this machine, which passes it on to any DMX
// interface it drives. Show only hands the newest slots to the link of its olad port (shared
// with the other outputs to that port, network/ola_link.h), whose thread sends them. Without a
// daemon the status says so and the connect step is retried every few seconds; a link that died
// is noticed at the next frame.
//
// Threads: as StreamSink; `mutex_` also guards `ola_link_`.
#pragma once

#include <memory>

#include "network/light_slots.h"
#include "network/ola_link.h"
#include "network/stream_sink.h"
#include "seams/dmx_daemon.h"

namespace orbilux {

class OlaLightSink final : public StreamSink {
  public:
    OlaLightSink(NetworkOutputConfig config, std::shared_ptr<DmxDaemon> daemon,
                 std::shared_ptr<OlaLinks> links, std::shared_ptr<NetWake> wake, Log& log,
                 std::vector<SlotPart> parts);

    void ShowChannels(const ShownChannels& shown) override;
    void BeginAllOff() override;
    void FinishAllOff(Clock::time_point deadline) override;
    void Abandon() override;

  protected:
    void Connect() override;

  private:
    // The live link, or null (then, when it died, the state says so and a retry is due).
    std::shared_ptr<OlaLink> LiveLink();
    void HandOver(const DmxUniverse& slots);

    const std::shared_ptr<DmxDaemon> daemon_;
    const std::shared_ptr<OlaLinks> links_;
    std::shared_ptr<OlaLink> ola_link_;  // guarded by mutex_; set while Connected
    const std::vector<SlotPart> parts_;  // every output to this universe
    DmxUniverse last_{};                 // the caller of ShowChannels only
};

}  // namespace orbilux
