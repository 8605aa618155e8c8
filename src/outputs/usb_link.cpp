// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/usb_link.h"

#include <algorithm>
#include <cstddef>

namespace orbilux {

namespace {

bool SameId(int64_t wanted, uint16_t actual) {
    return static_cast<uint16_t>(static_cast<uint64_t>(wanted) & 0xFFFFu) == actual;
}

}  // namespace

UsbLink::UsbLink(HidBus& bus) : bus_(bus) {}

UsbLink::~UsbLink() {
    CloseDevice();
}

void UsbLink::SetIds(int64_t vendor_id, int64_t product_id) {
    vendor_id_ = vendor_id;
    product_id_ = product_id;
}

std::optional<std::string> UsbLink::FindPath(int64_t product_id, int64_t vendor_id, int version,
                                             int index) {
    const std::vector<HidDeviceInfo> devices = bus_.Enumerate();
    const size_t examined = std::min(devices.size(), static_cast<size_t>(kMaxInterfaces));
    int matches = 0;
    for (size_t i = 0; i < examined; ++i) {
        const HidDeviceInfo& d = devices[i];
        if (!SameId(product_id, d.product_id) || !SameId(vendor_id, d.vendor_id)) {
            continue;
        }
        if (version != kAnyVersion && version != d.version) {
            continue;
        }
        if (matches == index) {
            return d.path;
        }
        ++matches;
    }
    return std::nullopt;
}

bool UsbLink::FindDevice(int64_t product_id, int64_t vendor_id, int version, int index) {
    return FindPath(product_id, vendor_id, version, index).has_value();
}

bool UsbLink::OpenDevice(int64_t product_id, int64_t vendor_id, int version, int index) {
    HidHandle opened = nullptr;
    if (auto path = FindPath(product_id, vendor_id, version, index)) {
        opened = bus_.Open(*path);
    }
    ReplaceHandle(opened);
    return opened != nullptr;
}

void UsbLink::ReplaceHandle(HidHandle handle) {
    std::lock_guard lock(handle_mutex_);
    if (handle_ != nullptr) {
        bus_.Close(handle_);
    }
    handle_ = handle;
    open_.store(handle != nullptr);
}

int UsbLink::WriteReport(const uint8_t* bytes, int length) {
    if (bytes == nullptr || length <= 0) {
        return 0;
    }
    std::lock_guard lock(handle_mutex_);
    if (handle_ == nullptr) {
        return 0;
    }
    return bus_.Write(handle_, bytes, static_cast<size_t>(length));
}

void UsbLink::CloseDevice() {
    ReplaceHandle(nullptr);
}

bool UsbLink::HasHandle() const {
    std::lock_guard lock(handle_mutex_);
    return handle_ != nullptr;
}

bool UsbLink::PollDevice() {
    std::optional<std::string> path;
    if (vendor_id_ == 0 && product_id_ == 0) {
        absence_ = Absence::NoIds;
    } else {
        path = FindPath(product_id_, vendor_id_, kAnyVersion, 0);
    }
    const int present = path ? 1 : 0;
    if (path) {
        last_path_ = *path;
    }
    if (present == last_present_) {
        if (present == 0 && absence_ != Absence::NoIds) {
            absence_ = Absence::NotFound;
        }
        return false;
    }
    if (present == 1) {
        // A device we may not open (no udev rule yet, or gone again) counts as absent: showing
        // "USBON" would claim a working link, and staying "absent" retries on the next poll.
        if (!OpenDevice(product_id_, vendor_id_, kAnyVersion, 0)) {
            absence_ = Absence::CannotOpen;
            return false;
        }
        absence_ = Absence::None;
        last_present_ = 1;
        device_lost_ = 0;
        return true;
    }
    last_present_ = 0;
    absence_ = Absence::NotFound;
    CloseDevice();
    device_lost_ = 1;
    return true;
}

}  // namespace orbilux
