#include "network/network_light_sink.h"

namespace orbilux {

NetworkLightSink::NetworkLightSink(NetworkOutputConfig config, Log& log)
    : config_(std::move(config)), log_(log) {}

std::string NetworkLightSink::Name() const {
    std::string name(ProtocolText(config_.protocol));
    if (config_.protocol != NetProtocol::Ola) {
        name += ' ';
        name += config_.host.empty() ? std::string("multicast") : config_.host;
        name += ':' + std::to_string(config_.port);
    }
    if (config_.protocol != NetProtocol::Ddp) {
        name += " u" + std::to_string(config_.universe);
    }
    return name;
}

NetState NetworkLightSink::State() const {
    std::lock_guard lock(mutex_);
    return state_;
}

SinkStatus NetworkLightSink::Status() const {
    const NetState s = State();
    if (s == NetState::Sending) {
        return {SinkState::Working, {}};
    }
    return {SinkState::Lost, std::string(StateText(s))};
}

bool NetworkLightSink::WantsConnect(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    return !connected_ && now >= retry_at_;
}

void NetworkLightSink::SetStateLocked(NetState state, const std::string& detail) {
    if (state == state_) {
        return;
    }
    state_ = state;
    std::string line = "network output " + Name() + ": " + std::string(StateText(state));
    if (!detail.empty()) {
        line += " (" + detail + ")";
    }
    if (state == NetState::Sending) {
        log_.Info(line);
    } else {
        log_.Warn(line);
    }
}

bool NetworkLightSink::Due(bool changed, uint64_t cycle) {
    if (!changed && sent_once_ && cycle - last_sent_cycle_ < kKeepAliveCycles) {
        return false;
    }
    sent_once_ = true;
    last_sent_cycle_ = cycle;
    return true;
}

}  // namespace orbilux
