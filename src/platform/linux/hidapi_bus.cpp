#include "platform/linux/hidapi_bus.h"

#include <hidapi/hidapi.h>

namespace orbilux {

namespace {

hid_device* Device(HidHandle handle) {
    return reinterpret_cast<hid_device*>(handle);
}

}  // namespace

HidapiBus::HidapiBus() : initialised_(hid_init() == 0) {}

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
    return reinterpret_cast<HidHandle>(hid_open_path(path.c_str()));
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
