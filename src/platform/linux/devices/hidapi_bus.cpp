// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/devices/hidapi_bus.h"

#include <cerrno>

#include <hidapi/hidapi.h>

namespace orbilux {

namespace {

hid_device* Device(HidHandle handle) {
    return reinterpret_cast<hid_device*>(handle);
}

}  // namespace

HidapiBus::HidapiBus(Log& log) : log_(log), initialised_(hid_init() == 0) {
    if (!initialised_) {
        log_.Warn("usb: the hidapi library could not start");
    }
}

HidapiBus::~HidapiBus() {
    if (initialised_) {
        hid_exit();
    }
}

std::vector<HidDeviceInfo> HidapiBus::Enumerate() {
    std::vector<HidDeviceInfo> out;
    if (!initialised_) {
        return out;
    }
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* d = list; d != nullptr; d = d->next) {
        out.push_back(HidDeviceInfo{d->path != nullptr ? d->path : "", d->vendor_id, d->product_id,
                                    d->release_number});
    }
    hid_free_enumeration(list);
    return out;
}

HidHandle HidapiBus::Open(const std::string& path) {
    if (!initialised_ || path.empty()) {
        return nullptr;
    }
    errno = 0;
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) {
        const std::string line = WithErrno("usb: cannot open " + path, errno != 0 ? errno : EIO);
        if (line != last_refused_) {
            last_refused_ = line;
            log_.Warn(line);
        }
        return nullptr;
    }
    last_refused_.clear();
    return reinterpret_cast<HidHandle>(device);
}

int HidapiBus::Write(HidHandle handle, const uint8_t* data, size_t length) {
    if (handle == nullptr) {
        return -1;
    }
    // Report id 0 first: hidraw sends the rest to a device without numbered reports.
    return hid_write(Device(handle), data, length);
}

void HidapiBus::Close(HidHandle handle) {
    if (handle != nullptr) {
        hid_close(Device(handle));
    }
}

}  // namespace orbilux
