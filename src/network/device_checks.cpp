// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/device_checks.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "network/net_sinks.h"

namespace orbilux {
bool HasDeviceCheck(NetProtocol protocol) {
    const NetSinkKind* kind = FindSinkKind(protocol);
    return kind != nullptr && kind->check_device != nullptr;
}

std::optional<DeviceInfo> CheckDevice(Network& network, const NetworkOutputConfig& config) {
    const NetSinkKind* kind = FindSinkKind(config.protocol);
    if (kind == nullptr || kind->check_device == nullptr) {
        return std::nullopt;
    }
    return kind->check_device(network, config);
}

DeviceChecks::DeviceChecks(std::shared_ptr<Network> network) : network_(std::move(network)) {}

void DeviceChecks::StartThread() {
    try {
        std::thread([shared = shared_, network = network_] {
            NameThisThread("orbilux-check");
            Loop(shared, network);
        }).detach();
        started_ = true;
    } catch (const std::system_error&) {
        // No thread to be had now: the outputs still send; the next Watch tries again.
    }
}

DeviceChecks::~DeviceChecks() {
    Stop();
}

void DeviceChecks::Stop() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        shared_->targets.clear();
    }
    shared_->cv.notify_all();
}

void DeviceChecks::Watch(const std::vector<std::shared_ptr<StreamSink>>& sinks) {
    {
        std::lock_guard lock(shared_->mutex);
        std::vector<Target> next;
        const auto now = Clock::now();
        for (const auto& s : sinks) {
            if (!s || !HasDeviceCheck(s->Config().protocol)) {
                continue;
            }
            const auto old = std::find_if(shared_->targets.begin(), shared_->targets.end(),
                                          [&](const Target& t) { return t.id == s.get(); });
            next.push_back({s, s.get(), old != shared_->targets.end() ? old->due : now});
        }
        shared_->targets = std::move(next);
        if (shared_->targets.empty() || started_) {
            shared_->cv.notify_all();
            return;
        }
    }
    StartThread();
}

void DeviceChecks::Loop(const std::shared_ptr<Shared>& shared,
                        const std::shared_ptr<Network>& network) {
    std::unique_lock lock(shared->mutex);
    while (!shared->stop) {
        auto due = std::min_element(shared->targets.begin(), shared->targets.end(),
                                    [](const Target& a, const Target& b) { return a.due < b.due; });
        if (due == shared->targets.end()) {
            shared->cv.wait(lock);
            continue;
        }
        if (Clock::now() < due->due) {
            // A copy: wait_until keeps reading its time point while the lock is released, and a
            // Watch meanwhile replaces the targets it points into.
            const Clock::time_point when = due->due;
            shared->cv.wait_until(lock, when);
            continue;
        }
        due->due = Clock::now() + kDeviceCheckPeriod;
        std::shared_ptr<StreamSink> sink = due->sink.lock();
        lock.unlock();
        if (sink) {
            if (const auto device = CheckDevice(*network, sink->Config())) {
                sink->SetDevice(*device);  // nothing once the sink is abandoned
            }
        }
        sink.reset();
        lock.lock();
    }
}

}  // namespace orbilux
