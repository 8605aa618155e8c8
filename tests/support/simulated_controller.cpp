// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/simulated_controller.h"

#include <algorithm>

namespace orbilux {

std::vector<uint8_t> DecodedState::Commands() const {
    std::vector<uint8_t> out;
    out.reserve(reports.size());
    for (const DeviceReport& r : reports) {
        out.push_back(r[1]);
    }
    return out;
}

SimulatedController::SimulatedController(HidDeviceInfo self) {
    devices_.push_back(Device{std::move(self), 0});
    states_.emplace_back();
}

SimulatedController::~SimulatedController() = default;

void SimulatedController::ListBefore(std::vector<HidDeviceInfo> others) {
    std::lock_guard lock(mutex_);
    std::vector<Device> front;
    for (HidDeviceInfo& info : others) {
        front.push_back(Device{std::move(info)});
    }
    for (auto& h : handles_) {
        h->device += front.size();
    }
    devices_.insert(devices_.begin(), front.begin(), front.end());
}

void SimulatedController::ListAfter(std::vector<HidDeviceInfo> others) {
    std::lock_guard lock(mutex_);
    for (HidDeviceInfo& info : others) {
        devices_.push_back(Device{std::move(info)});
    }
}

void SimulatedController::AddSecondController(std::string path) {
    std::lock_guard lock(mutex_);
    auto first = std::find_if(devices_.begin(), devices_.end(),
                              [](const Device& d) { return d.controller == 0; });
    Device second{first->info, static_cast<int>(states_.size()), first->plugged};
    second.info.path = std::move(path);
    const auto at = static_cast<size_t>(first - devices_.begin()) + 1;
    for (auto& h : handles_) {
        if (h->device >= at) {
            ++h->device;
        }
    }
    devices_.insert(devices_.begin() + static_cast<ptrdiff_t>(at), std::move(second));
    states_.emplace_back();
}

void SimulatedController::Unplug() {
    std::lock_guard lock(mutex_);
    for (Device& d : devices_) {
        if (d.controller >= 0 && d.plugged) {
            d.plugged = false;
            ++d.generation;
        }
    }
}

void SimulatedController::Plug() {
    std::lock_guard lock(mutex_);
    for (Device& d : devices_) {
        if (d.controller >= 0) {
            d.plugged = true;
        }
    }
}

bool SimulatedController::Plugged() const {
    std::lock_guard lock(mutex_);
    for (const Device& d : devices_) {
        if (d.controller == 0) {
            return d.plugged;
        }
    }
    return false;
}

void SimulatedController::RefuseOpen(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_open_ = refuse;
}

DecodedState SimulatedController::State(int which) const {
    std::lock_guard lock(mutex_);
    return states_.at(static_cast<size_t>(which));
}

void SimulatedController::ClearReports() {
    std::lock_guard lock(mutex_);
    for (DecodedState& s : states_) {
        s.reports.clear();
    }
}

int SimulatedController::OpenHandles() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return h->open; }));
}

int SimulatedController::EnumerateCalls() const {
    std::lock_guard lock(mutex_);
    return enumerate_calls_;
}

int SimulatedController::Misuse() const {
    std::lock_guard lock(mutex_);
    return misuse_;
}

std::vector<HidDeviceInfo> SimulatedController::Enumerate() {
    std::lock_guard lock(mutex_);
    ++enumerate_calls_;
    std::vector<HidDeviceInfo> out;
    for (const Device& d : devices_) {
        if (d.plugged) {
            out.push_back(d.info);
        }
    }
    return out;
}

HidHandle SimulatedController::Open(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < devices_.size(); ++i) {
        const Device& d = devices_[i];
        if (!d.plugged || d.info.path != path) {
            continue;
        }
        if (refuse_open_ && d.controller >= 0) {
            return nullptr;
        }
        handles_.push_back(std::make_unique<Handle>(Handle{i, d.generation}));
        return reinterpret_cast<HidHandle>(handles_.back().get());
    }
    return nullptr;
}

SimulatedController::Handle* SimulatedController::FindHandleLocked(HidHandle handle) {
    for (auto& h : handles_) {
        if (reinterpret_cast<HidHandle>(h.get()) == handle) {
            return h.get();
        }
    }
    return nullptr;
}

void SimulatedController::SetWriteHook(std::function<void(uint8_t command)> hook) {
    std::lock_guard lock(mutex_);
    write_hook_ = std::move(hook);
}

void SimulatedController::StallWrites(bool stalled) {
    {
        std::lock_guard lock(mutex_);
        stalled_ = stalled;
    }
    stall_ended_.notify_all();
}

int SimulatedController::StalledWrites() const {
    std::lock_guard lock(mutex_);
    return stalled_writes_;
}

int SimulatedController::Write(HidHandle handle, const uint8_t* data, size_t length) {
    {
        std::unique_lock lock(mutex_);
        ++stalled_writes_;
        stall_ended_.wait(lock, [this] { return !stalled_; });
        --stalled_writes_;
    }
    std::function<void(uint8_t)> hook;
    const int written = Accept(handle, data, length, hook);
    if (hook) {
        hook(data[1]);
    }
    return written;
}

int SimulatedController::Accept(HidHandle handle, const uint8_t* data, size_t length,
                                std::function<void(uint8_t)>& hook) {
    std::lock_guard lock(mutex_);
    Handle* h = FindHandleLocked(handle);
    if (h == nullptr || !h->open) {
        ++misuse_;
        return -1;
    }
    Device& d = devices_[h->device];
    if (!d.plugged || d.generation != h->generation) {
        return -1;  // ENODEV after an unplug
    }
    if (d.controller < 0) {
        ++misuse_;
        return static_cast<int>(length);
    }
    DecodedState& state = states_[static_cast<size_t>(d.controller)];
    if (data == nullptr || length != 2 || data[0] != 0 || data[1] >= 240) {
        ++state.rejected_writes;
        return -1;
    }
    state.reports.push_back(DeviceReport{data[0], data[1]});
    hook = write_hook_;
    DecodeLocked(state, data[1]);
    return 2;
}

void SimulatedController::DecodeLocked(DecodedState& state, uint8_t command) {
    if (command >= kBrightnessTag) {
        const int value = command & 15;
        if (command < kStepLowTag) {
            state.brightness = value;
        } else if (command < kStepHighTag) {
            state.step_low = value;
        } else {
            state.step_high = value;
        }
        return;
    }
    // The device's own wiring, written from its side (group, then bit 0..5 -> pin 1..18), kept
    // apart from the program's encoder table so that a wrong table there shows up here.
    static constexpr int kPdPins[6] = {1, 2, 3, 4, 5, 6};        // PD0 PD1 PD3 PD5 PD6 PD7
    static constexpr int kPbPins[6] = {10, 9, 12, 8, 11, 7};     // PB3 PB2 PB5 PB1 PB4 PB0
    static constexpr int kPcPins[6] = {17, 18, 16, 15, 14, 13};  // PC4 PC5 PC3 PC2 PC1 PC0
    const int* pins = command >= kPdTag ? kPdPins : command >= kPbTag ? kPbPins : kPcPins;
    for (int bit = 0; bit < 6; ++bit) {
        state.pins[static_cast<size_t>(pins[bit] - 1)] = (command >> bit) & 1;
    }
}

void SimulatedController::Close(HidHandle handle) {
    std::lock_guard lock(mutex_);
    Handle* h = FindHandleLocked(handle);
    if (h == nullptr || !h->open) {
        ++misuse_;
        return;
    }
    h->open = false;
}

}  // namespace orbilux
