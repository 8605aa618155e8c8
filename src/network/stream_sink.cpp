// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/stream_sink.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "model/net_protocol.h"
#include "network/status_line.h"

namespace orbilux {

void NameThisThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

StreamSink::StreamSink(NetworkOutputConfig config, std::shared_ptr<NetWake> wake, Log& log,
                       SendPace pace)
    : config_(std::move(config)), wake_(std::move(wake)), log_(log), pace_(pace) {}

std::string StreamSink::Name() const {
    const NetProtocolSpec& spec = SpecOf(config_.protocol);
    std::string name(ProtocolText(config_.protocol));
    const NetKeyUse* host = FindKey(spec, kHostKey);
    if (host != nullptr && host->applies) {
        name += ' ';
        if (!config_.host.empty()) {
            name += config_.host;
        } else {
            name += "multicast";
            if (!host->empty_means.empty()) {
                name += ' ';
                name += host->empty_means;
            }
        }
        name += ':' + std::to_string(config_.port);
    }
    const NetKeyUse* universe = FindKey(spec, kUniverseKey);
    if (universe != nullptr && universe->applies) {
        name += " u" + std::to_string(config_.universe);
    }
    return name;
}

NetState StreamSink::State() const {
    std::lock_guard lock(mutex_);
    return state_;
}

DeviceInfo StreamSink::Device() const {
    std::lock_guard lock(mutex_);
    return device_;
}

void StreamSink::SetDevice(const DeviceInfo& device) {
    std::lock_guard lock(mutex_);
    if (device == device_ || link_state_ == Link::Abandoned) {
        return;
    }
    device_ = device;
    if (state_ == NetState::Sending) {
        LogStatusLocked({});
    }
}

SinkStatus StreamSink::Status() const {
    const NetState s = State();
    if (s == NetState::Sending) {
        return {SinkState::Working, {}};
    }
    return {SinkState::Lost, std::string(StateText(s))};
}

bool StreamSink::WantsConnect(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    return link_state_ == Link::Waiting && now >= retry_at_;
}

std::optional<StreamSink::Clock::time_point> StreamSink::RetryAt() const {
    std::lock_guard lock(mutex_);
    if (link_state_ != Link::Waiting) {
        return std::nullopt;
    }
    return retry_at_;
}

void StreamSink::StartConnect() {
    {
        std::lock_guard lock(mutex_);
        if (link_state_ != Link::Waiting) {
            return;
        }
        link_state_ = Link::Connecting;
    }
    try {
        std::thread([self = shared_from_this()] {
            NameThisThread("orbilux-netopen");
            self->Connect();
            {
                std::lock_guard lock(self->mutex_);
                if (self->link_state_ == Link::Connecting) {  // a step that said nothing: try again
                    self->link_state_ = Link::Waiting;
                    self->retry_at_ = self->wake_->Now() + kRetryPeriod;
                }
            }
            self->wake_->Notify();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(mutex_);
        if (link_state_ == Link::Connecting) {
            link_state_ = Link::Waiting;
            retry_at_ = wake_->Now() + kRetryPeriod;
        }
    }
}

void StreamSink::Abandon() {
    std::lock_guard lock(mutex_);
    link_state_ = Link::Abandoned;
}

void StreamSink::AllOff() {
    BeginAllOff();
    FinishAllOff(Clock::now() + kFinalFrameWait);
}

void AllOffTogether(std::span<const std::shared_ptr<StreamSink>> sinks, bool abandon) {
    const auto deadline = StreamSink::Clock::now() + kFinalFrameWait;
    for (const auto& s : sinks) {
        s->BeginAllOff();
    }
    for (const auto& s : sinks) {
        s->FinishAllOff(deadline);
        if (abandon) {
            s->Abandon();
        }
    }
}

void StreamSink::SetStateLocked(NetState state, const std::string& detail) {
    if (state == state_ || link_state_ == Link::Abandoned) {
        return;
    }
    state_ = state;
    LogStatusLocked(detail);
}

void StreamSink::LogStatusLocked(const std::string& detail) {
    NetworkOutputReport report;
    report.config = config_;
    report.state = state_;
    report.device = device_;
    std::string line = "network output " + Name() + ": " + StatusLine(report);
    if (!detail.empty()) {
        line += " (" + detail + ")";
    }
    // LEDs left dark past the output's end are no fault; a strip too short for it is.
    if (state_ == NetState::Sending && device_.answer != DeviceInfo::Answer::NoAnswer &&
        !StripTooShort(config_, device_)) {
        log_.Info(line);
    } else {
        log_.Warn(line);
    }
}

bool StreamSink::ClaimSend(bool changed, uint64_t time_ms) {
    const uint64_t since = time_ms - last_sent_ms_;
    if (changed || !sent_once_) {
        repeats_left_ = pace_.repeats;
    } else if (repeats_left_ > 0 && since >= pace_.repeat_gap_ms) {
        --repeats_left_;
    } else if (since < pace_.keep_alive_ms) {
        return false;
    }
    sent_once_ = true;
    last_sent_ms_ = time_ms;
    return true;
}

std::optional<uint64_t> StreamSink::RepeatDueAt() const {
    if (repeats_left_ <= 0) {
        return std::nullopt;
    }
    return last_sent_ms_ + pace_.repeat_gap_ms;
}

}  // namespace orbilux
