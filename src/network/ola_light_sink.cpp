// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/ola_light_sink.h"

#include "network/net_sinks.h"

namespace orbilux {

OlaLightSink::OlaLightSink(NetworkOutputConfig config, std::shared_ptr<DmxDaemon> daemon,
                           std::shared_ptr<OlaLinks> links, std::shared_ptr<NetWake> wake, Log& log,
                           std::vector<SlotPart> parts)
    : StreamSink(std::move(config), std::move(wake), log),
      daemon_(std::move(daemon)),
      links_(std::move(links)),
      parts_(std::move(parts)) {}

void OlaLightSink::Connect() {
    std::shared_ptr<OlaLink> link = links_->Open(static_cast<uint16_t>(config_.port), *daemon_);
    std::unique_lock lock(mutex_);
    if (link_state_ == Link::Abandoned) {
        lock.unlock();  // `link` goes outside the lock
        return;
    }
    if (!link) {
        link_state_ = Link::Waiting;
        retry_at_ = wake_->Now() + kRetryPeriod;
        SetStateLocked(NetState::NoDaemon);
        return;
    }
    ola_link_ = std::move(link);
    link_state_ = Link::Connected;
    SetStateLocked(NetState::Sending);
}

std::shared_ptr<OlaLink> OlaLightSink::LiveLink() {
    std::shared_ptr<OlaLink> dead;
    {
        std::lock_guard lock(mutex_);
        if (link_state_ != Link::Connected || !ola_link_) {
            return nullptr;
        }
        if (ola_link_->Alive()) {
            return ola_link_;
        }
        dead = std::move(ola_link_);
        link_state_ = Link::Waiting;
        retry_at_ = wake_->Now() + kRetryPeriod;
        SetStateLocked(NetState::NoDaemon);
    }
    wake_->Notify();
    return nullptr;  // `dead` goes outside the lock
}

void OlaLightSink::HandOver(const DmxUniverse& slots) {
    if (const std::shared_ptr<OlaLink> link = LiveLink()) {
        link->HandOver(this, static_cast<unsigned>(config_.universe), slots);
    }
}

void OlaLightSink::ShowChannels(const ShownChannels& shown) {
    const DmxUniverse slots = ComposeSlots(shown, parts_);
    if (!ClaimSend(slots != last_, shown.time_ms)) {
        return;
    }
    last_ = slots;
    HandOver(slots);
}

void OlaLightSink::BeginAllOff() {
    last_ = {};
    HandOver(last_);
}

void OlaLightSink::FinishAllOff(Clock::time_point deadline) {
    if (const std::shared_ptr<OlaLink> link = LiveLink()) {
        link->WaitSent(this, deadline);
    }
}

void OlaLightSink::Abandon() {
    std::shared_ptr<OlaLink> link;
    {
        std::lock_guard lock(mutex_);
        link = std::move(ola_link_);
    }
    StreamSink::Abandon();
    if (link) {
        link->Forget(this);
    }
}

std::shared_ptr<StreamSink> MakeOlaSink(const NetworkOutputConfig& c, const SinkParts& p) {
    return std::make_shared<OlaLightSink>(c, p.daemon, p.ola_links, p.wake, p.log,
                                          SlotParts(p.members));
}

}  // namespace orbilux
