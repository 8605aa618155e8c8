// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_network.h"

namespace orbilux {

class RecordingNetwork::Socket final : public DatagramSocket {
  public:
    Socket(RecordingNetwork& net, Destination to, std::string leaves_by)
        : net_(net), to_(std::move(to)), leaves_by_(std::move(leaves_by)) {}
    SendResult Send(std::span<const uint8_t> datagram) override {
        return net_.Record(to_, leaves_by_, datagram);
    }
    std::string LeavesBy() const override { return leaves_by_; }

  private:
    RecordingNetwork& net_;
    const Destination to_;
    const std::string leaves_by_;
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
    const auto by = leaves_by_.find({to.host, to.interface_name});
    return {std::make_unique<Socket>(*this, to, by != leaves_by_.end() ? by->second : ""),
            OpenError::None,
            {}};
}

SendResult RecordingNetwork::Record(const Destination& to, const std::string& leaves_by,
                                    std::span<const uint8_t> datagram) {
    std::lock_guard lock(mutex_);
    if (fail_count_ > 0) {
        --fail_count_;
        return fail_result_;
    }
    sent_.push_back({to.host,
                     to.port,
                     to.multicast,
                     {datagram.begin(), datagram.end()},
                     leaves_by,
                     to.multicast_ttl});
    return SendResult::Sent;
}

void RecordingNetwork::SetUnknownHost(const std::string& host) {
    std::lock_guard lock(mutex_);
    unknown_.insert(host);
}

void RecordingNetwork::SetLeavesBy(const std::string& host, const std::string& interface_name,
                                   const std::string& leaves_by) {
    std::lock_guard lock(mutex_);
    leaves_by_[{host, interface_name}] = leaves_by;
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
