// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/udp_light_sink.h"

#include <algorithm>

namespace orbilux {

UdpLightSink::UdpLightSink(NetworkOutputConfig config, std::unique_ptr<UdpEncoder> encoder,
                           std::shared_ptr<Network> network, std::shared_ptr<SocketPool> sockets,
                           std::shared_ptr<NetWake> wake, Log& log, SendPace pace)
    : StreamSink(std::move(config), std::move(wake), log, pace),
      encoder_(std::move(encoder)),
      to_(encoder_->Where()),
      network_(std::move(network)),
      sockets_(std::move(sockets)) {}

void UdpLightSink::Connect() {
    OpenResult r;
    std::shared_ptr<SharedSocket> socket = sockets_->Open(to_, *network_, r);
    std::lock_guard lock(mutex_);
    if (link_state_ == Link::Abandoned) {
        return;
    }
    if (socket) {
        leaves_by_ = socket->LeavesBy();
        if (to_.multicast) {
            via_ = leaves_by_;
        }
        socket_ = std::move(socket);
        link_state_ = Link::Connected;
        SetStateLocked(NetState::Sending, via_.empty() ? std::string() : "on " + via_);
        return;
    }
    link_state_ = Link::Waiting;
    retry_at_ = wake_->Now() + kRetryPeriod;
    SetStateLocked(r.error == OpenError::HostNotFound ? NetState::HostNotFound
                   : r.error == OpenError::NoRoute    ? NetState::NoRoute
                   : r.error == OpenError::Broadcast  ? NetState::Broadcast
                                                      : NetState::SendFailed,
                   r.error == OpenError::Broadcast ? std::string() : r.detail);
}

std::string UdpLightSink::Via() const {
    std::lock_guard lock(mutex_);
    return via_;
}

std::string UdpLightSink::LeavesBy() const {
    std::lock_guard lock(mutex_);
    return leaves_by_;
}

void UdpLightSink::Lead(std::vector<std::shared_ptr<UdpLightSink>> followers,
                        std::vector<size_t> leg_of) {
    followers_ = std::move(followers);
    leg_of_ = std::move(leg_of);
    for (const auto& f : followers_) {
        f->follows_ = true;
    }
}

std::vector<std::shared_ptr<StreamSink>> UdpLightSink::Legs() {
    std::vector<std::shared_ptr<StreamSink>> legs{shared_from_this()};
    legs.insert(legs.end(), followers_.begin(), followers_.end());
    return legs;
}

std::shared_ptr<StreamSink> UdpLightSink::LegOf(size_t member) {
    if (member < leg_of_.size() && leg_of_[member] > 0) {
        return followers_[leg_of_[member] - 1];
    }
    return shared_from_this();
}

bool UdpLightSink::SendEncoded(bool each) {
    if (followers_.empty()) {
        return SendOn(datagrams_, each);
    }
    // A destination not open yet (or whose name is unknown) holds the others to no resend; it
    // gets the next change or keep-alive once open. Only when none is open is the frame lost.
    bool all = true;
    bool any_open = false;
    for (UdpLightSink* leg : LegPointers()) {
        if (!leg->Open()) {
            continue;
        }
        any_open = true;
        all = leg->SendOn(datagrams_, each) && all;
    }
    return all && any_open;
}

std::vector<UdpLightSink*> UdpLightSink::LegPointers() {
    std::vector<UdpLightSink*> legs{this};
    for (const auto& f : followers_) {
        legs.push_back(f.get());
    }
    return legs;
}

bool UdpLightSink::Open() const {
    std::lock_guard lock(mutex_);
    return socket_ != nullptr;
}

bool UdpLightSink::SendOn(const Datagrams& datagrams, bool each) {
    std::lock_guard lock(mutex_);
    if (!socket_) {
        return false;
    }
    bool all = true;
    for (const auto& d : datagrams) {
        switch (socket_->Send(d)) {
            case SendResult::Sent:
                if ((state_ != NetState::NothingListens && state_ != NetState::HostDown) ||
                    Clock::now() >= problem_until_) {
                    SetStateLocked(NetState::Sending);
                }
                continue;
            case SendResult::Refused:
                problem_until_ = Clock::now() + kProblemHold;
                SetStateLocked(NetState::NothingListens);
                continue;  // this datagram went out
            case SendResult::HostDown:
                problem_until_ = Clock::now() + kProblemHold;
                SetStateLocked(NetState::HostDown);
                continue;
            case SendResult::Broadcast:
                SetStateLocked(NetState::Broadcast);
                break;
            case SendResult::Dropped:
                break;  // the rest of this frame would only queue behind it
            case SendResult::NoRoute:
                SetStateLocked(NetState::NoRoute);
                break;
            case SendResult::Failed:
                SetStateLocked(NetState::SendFailed);
                break;
        }
        all = false;
        if (!each) {
            break;
        }
    }
    return all;
}

void UdpLightSink::SendBetween() {
    between_due_ms_.reset();
    encoder_->TakeBetween(datagrams_);
    (void)SendEncoded();  // its own analysis: a later packet does not carry it again
}

std::optional<uint64_t> UdpLightSink::RepeatDueAt() const {
    const std::optional<uint64_t> repeat = StreamSink::RepeatDueAt();
    if (!between_due_ms_) {
        return repeat;
    }
    return repeat ? std::min(*repeat, *between_due_ms_) : *between_due_ms_;
}

void UdpLightSink::ShowChannels(const ShownChannels& shown) {
    if (follows_) {
        return;
    }
    const bool every_cycle = encoder_->EveryCycle();
    if (every_cycle && shown.analysis == nullptr) {
        // A frame between cycles: such a stream sends the engine's cycles only, and what its
        // encoder left for between them.
        if (between_due_ms_ && shown.time_ms >= *between_due_ms_) {
            SendBetween();
        }
        return;
    }
    if (between_due_ms_) {
        SendBetween();  // the next cycle came first (no frames between cycles): still in order
    }
    encoder_->Know(Device());
    encoder_->Payload(shown, payload_);
    if (!ClaimSend(every_cycle || payload_ != last_payload_, shown.time_ms)) {
        return;
    }
    last_payload_ = payload_;
    encoder_->Encode(payload_, datagrams_);
    if (!SendEncoded()) {
        last_payload_.clear();  // not all of it went out: again in the next cycle
    }
    if (encoder_->HasBetween()) {
        between_due_ms_ = shown.time_ms + kEarlierHopMs;
    }
}

void UdpLightSink::BeginAllOff() {
    if (follows_) {
        return;
    }
    between_due_ms_.reset();  // the dark frame is the last
    encoder_->Know(Device());
    encoder_->Payload(ShownChannels{}, payload_);
    last_payload_ = payload_;
    encoder_->Encode(payload_, datagrams_);
    (void)SendEncoded();  // at exit there is no next cycle to try again
    endings_left_ = encoder_->EndingCopies();
    EndAgain();
}

void UdpLightSink::EndAgain() {
    if (endings_left_ <= 0) {
        return;
    }
    --endings_left_;
    encoder_->Ending(payload_, datagrams_);
    (void)SendEncoded(true);
}

std::shared_ptr<StreamSink> MakeUniverseSink(std::span<const NetworkOutputConfig> members,
                                             const EncoderOf& encoder_of,
                                             const std::shared_ptr<Network>& network,
                                             const std::shared_ptr<SocketPool>& sockets,
                                             const std::shared_ptr<NetWake>& wake, Log& log,
                                             SendPace pace) {
    std::vector<std::shared_ptr<UdpLightSink>> legs;
    std::vector<Destination> where;
    std::vector<size_t> leg_of;
    for (const NetworkOutputConfig& m : members) {
        std::unique_ptr<UdpEncoder> encoder = encoder_of(m);
        const Destination to = encoder->Where();
        const auto found = std::find(where.begin(), where.end(), to);
        if (found != where.end()) {
            leg_of.push_back(static_cast<size_t>(found - where.begin()));
            continue;
        }
        leg_of.push_back(legs.size());
        where.push_back(to);
        legs.push_back(std::make_shared<UdpLightSink>(m, std::move(encoder), network, sockets, wake,
                                                      log, pace));
    }
    std::shared_ptr<UdpLightSink> lead = legs.front();
    legs.erase(legs.begin());
    lead->Lead(std::move(legs), std::move(leg_of));
    return lead;
}

}  // namespace orbilux
