#include "network/ola_light_sink.h"

#include <system_error>
#include <thread>

#include "network/net_sinks.h"

namespace orbilux {

OlaLightSink::OlaLightSink(NetworkOutputConfig config, std::shared_ptr<DmxDaemon> daemon,
                           std::shared_ptr<NetWake> wake, Log& log)
    : NetworkLightSink(std::move(config), std::move(wake), log), daemon_(std::move(daemon)) {}

void OlaLightSink::Connect() {
    std::unique_ptr<DmxConnection> c = daemon_->Connect(static_cast<uint16_t>(config_.port));
    std::unique_lock lock(mutex_);
    if (link_ == Link::Abandoned) {
        lock.unlock();  // `c` goes outside the lock
        return;
    }
    if (!c) {
        link_ = Link::Waiting;
        retry_at_ = Clock::now() + kRetryPeriod;
        SetStateLocked(NetState::NoDaemon);
        return;
    }
    if (!sender_started_) {
        try {
            std::thread([self = std::static_pointer_cast<OlaLightSink>(shared_from_this())] {
                NameThisThread("orbilux-ola");
                self->SendLoop();
            }).detach();
            sender_started_ = true;
        } catch (const std::system_error&) {
            link_ = Link::Waiting;
            retry_at_ = Clock::now() + kRetryPeriod;
            SetStateLocked(NetState::SendFailed, "no thread");
            lock.unlock();
            return;
        }
    }
    connection_ = std::move(c);
    link_ = Link::Connected;
    SetStateLocked(NetState::Sending);
    work_.notify_all();
}

void OlaLightSink::SendLoop() {
    std::unique_lock lock(mutex_);
    while (link_ != Link::Abandoned) {
        if (!connection_ || taken_count_ == handed_count_) {
            work_.wait(lock);
            continue;
        }
        const DmxUniverse slots = handed_;
        const uint64_t taken = handed_count_;
        taken_count_ = taken;
        std::unique_ptr<DmxConnection> c = std::move(connection_);
        lock.unlock();
        const bool ok = c->Send(static_cast<unsigned>(config_.universe), slots);
        if (!ok) {
            c.reset();
        }
        lock.lock();
        if (link_ == Link::Abandoned) {
            lock.unlock();  // `c` goes outside the lock
            return;
        }
        if (ok) {
            connection_ = std::move(c);
            sent_count_ = taken;
            SetStateLocked(NetState::Sending);
        } else {
            link_ = Link::Waiting;
            retry_at_ = Clock::now() + kRetryPeriod;
            SetStateLocked(NetState::NoDaemon);
            wake_->Notify();
        }
        sent_.notify_all();
    }
}

void OlaLightSink::HandOver(const DmxUniverse& slots) {
    {
        std::lock_guard lock(mutex_);
        if (link_ != Link::Connected) {
            return;
        }
        handed_ = slots;
        ++handed_count_;
    }
    work_.notify_all();
}

void OlaLightSink::Show(const LightFrame& frame) {
    const DmxUniverse slots = ComposeSlots(frame, config_.layout, config_.start);
    if (!Due(slots != last_, frame.cycle)) {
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
    std::unique_lock lock(mutex_);
    const uint64_t want = handed_count_;
    sent_.wait_until(lock, deadline,
                     [&] { return link_ != Link::Connected || sent_count_ >= want; });
}

void OlaLightSink::Abandon() {
    NetworkLightSink::Abandon();
    work_.notify_all();
    sent_.notify_all();
}

std::shared_ptr<NetworkLightSink> MakeOlaSink(const NetworkOutputConfig& c, const SinkParts& p) {
    return std::make_shared<OlaLightSink>(c, p.daemon, p.wake, p.log);
}

}  // namespace orbilux
