// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_network.h"

namespace orbilux {

class RecordingNetwork::Socket final : public DatagramSocket {
  public:
    Socket(RecordingNetwork& net, std::string host, uint16_t port, bool multicast)
        : net_(net), host_(std::move(host)), port_(port), multicast_(multicast) {}
    SendResult Send(std::span<const uint8_t> datagram) override {
        return net_.Record(host_, port_, multicast_, datagram);
    }

  private:
    RecordingNetwork& net_;
    const std::string host_;
    const uint16_t port_;
    const bool multicast_;
};

RecordingNetwork::~RecordingNetwork() {
    Release();
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return in_open_ == 0; });
}

void RecordingNetwork::Hold(const std::string& host) {
    std::lock_guard lock(mutex_);
    held_.insert(host);
}

void RecordingNetwork::Release() {
    std::lock_guard lock(mutex_);
    release_ = true;
    released_.notify_all();
}

int RecordingNetwork::Held() const {
    std::lock_guard lock(mutex_);
    return blocked_;
}

OpenResult RecordingNetwork::Open(const Destination& to) {
    std::unique_lock lock(mutex_);
    ++opens_;
    if (held_.count(to.host) != 0) {
        ++in_open_;
        ++blocked_;
        released_.wait(lock, [this] { return release_; });
        --blocked_;
        --in_open_;
        released_.notify_all();
        return {nullptr, OpenError::HostNotFound, "Temporary failure in name resolution"};
    }
    if (unknown_.count(to.host) != 0) {
        return {nullptr, OpenError::HostNotFound, "Name or service not known"};
    }
    return {std::make_unique<Socket>(*this, to.host, to.port, to.multicast), OpenError::None, {}};
}

SendResult RecordingNetwork::Record(const std::string& host, uint16_t port, bool multicast,
                                    std::span<const uint8_t> datagram) {
    std::lock_guard lock(mutex_);
    if (fail_count_ > 0) {
        --fail_count_;
        return fail_result_;
    }
    sent_.push_back({host, port, multicast, {datagram.begin(), datagram.end()}});
    return SendResult::Sent;
}

void RecordingNetwork::SetUnknownHost(const std::string& host) {
    std::lock_guard lock(mutex_);
    unknown_.insert(host);
}

void RecordingNetwork::FailNext(int count, SendResult result) {
    std::lock_guard lock(mutex_);
    fail_count_ = count;
    fail_result_ = result;
}

std::vector<RecordingNetwork::Datagram> RecordingNetwork::Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

void RecordingNetwork::Clear() {
    std::lock_guard lock(mutex_);
    sent_.clear();
}

int RecordingNetwork::Opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

}  // namespace orbilux
