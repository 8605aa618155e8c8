#include "network/ola_light_sink.h"

namespace orbilux {

OlaLightSink::OlaLightSink(NetworkOutputConfig config, DmxDaemon& daemon, Log& log)
    : NetworkLightSink(std::move(config), log), daemon_(daemon) {}

void OlaLightSink::Connect() {
    std::unique_ptr<DmxConnection> c = daemon_.Connect(static_cast<uint16_t>(config_.port));
    std::lock_guard lock(mutex_);
    if (c) {
        connection_ = std::move(c);
        connected_ = true;
        SetStateLocked(NetState::Sending);
    } else {
        retry_at_ = Clock::now() + kRetryPeriod;
        SetStateLocked(NetState::NoDaemon);
    }
}

void OlaLightSink::SendSlots(const DmxUniverse& slots) {
    std::lock_guard lock(mutex_);
    if (!connection_) {
        return;
    }
    if (connection_->Send(static_cast<unsigned>(config_.universe), slots)) {
        SetStateLocked(NetState::Sending);
        return;
    }
    connection_.reset();
    connected_ = false;
    retry_at_ = Clock::now() + kRetryPeriod;
    SetStateLocked(NetState::NoDaemon);
}

void OlaLightSink::Show(const LightFrame& frame) {
    const DmxUniverse slots = ComposeSlots(frame, config_.layout, config_.start);
    if (!Due(slots != last_, frame.cycle)) {
        return;
    }
    last_ = slots;
    SendSlots(slots);
}

void OlaLightSink::AllOff() {
    last_ = {};
    SendSlots(last_);
}

}  // namespace orbilux
