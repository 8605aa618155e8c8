// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/ola_light_sink.h"

#include "network/net_sinks.h"

namespace orbilux {

OlaLightSink::OlaLightSink(NetworkOutputConfig config, std::shared_ptr<DmxDaemon> daemon,
                           std::shared_ptr<OlaLinks> links, std::shared_ptr<NetWake> wake, Log& log,
                           std::vector<SlotPart> parts)
    : NetworkLightSink(std::move(config), std::move(wake), log),
      daemon_(std::move(daemon)),
      links_(std::move(links)),
      parts_(std::move(parts)) {}

void OlaLightSink::Connect() {
    std::shared_ptr<OlaLink> link = links_->Open(static_cast<uint16_t>(config_.port), *daemon_);
    std::unique_lock lock(mutex_);
    if (link_ == Link::Abandoned) {
        lock.unlock();  // `link` goes outside the lock
        return;
    }
    if (!link) {
        link_ = Link::Waiting;
        retry_at_ = wake_->Now() + kRetryPeriod;
        SetStateLocked(NetState::NoDaemon);
        return;
    }
    link_to_ = std::move(link);
    link_ = Link::Connected;
    SetStateLocked(NetState::Sending);
}

std::shared_ptr<OlaLink> OlaLightSink::LiveLink() {
    std::shared_ptr<OlaLink> dead;
    {
        std::lock_guard lock(mutex_);
        if (link_ != Link::Connected || !link_to_) {
            return nullptr;
        }
        if (link_to_->Alive()) {
            return link_to_;
        }
        dead = std::move(link_to_);
        link_ = Link::Waiting;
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
    if (!Due(slots != last_, shown.time_ms)) {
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
        link = std::move(link_to_);
    }
    NetworkLightSink::Abandon();
    if (link) {
        link->Forget(this);
    }
}

std::shared_ptr<NetworkLightSink> MakeOlaSink(const NetworkOutputConfig& c, const SinkParts& p) {
    return std::make_shared<OlaLightSink>(c, p.daemon, p.ola_links, p.wake, p.log,
                                          SlotParts(p.members));
}

}  // namespace orbilux
