// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/multicast_destination.h"

#include "model/net_protocol.h"

namespace orbilux {

std::string AddressText(const std::array<uint8_t, 4>& a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
           std::to_string(a[3]);
}

bool IsMulticastAddress(std::string_view host) {
    int parts = 0;
    int first = 0;
    size_t i = 0;
    while (parts < 4) {
        int value = 0;
        size_t digits = 0;
        for (; i < host.size() && host[i] >= '0' && host[i] <= '9' && digits < 3; ++i, ++digits) {
            value = value * 10 + (host[i] - '0');
        }
        if (digits == 0 || value > 255) {
            return false;
        }
        first = parts == 0 ? value : first;
        ++parts;
        if (parts < 4) {
            if (i >= host.size() || host[i] != '.') {
                return false;
            }
            ++i;
        }
    }
    return i == host.size() && first >= 224 && first <= 239;
}

Destination HostOrGroup(const NetworkOutputConfig& config, std::string_view group) {
    Destination to{config.host.empty() ? std::string(group) : config.host,
                   static_cast<uint16_t>(config.port)};
    if (IsMulticastAddress(to.host)) {
        to.multicast = true;
        to.multicast_ttl = KeyNumber(config, kTtlKey);
        to.interface_name = KeyText(config, kInterfaceKey);
    }
    return to;
}

}  // namespace orbilux
