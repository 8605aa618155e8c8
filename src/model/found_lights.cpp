// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/found_lights.h"

#include <algorithm>

#include "model/channels.h"
#include "model/net_protocol.h"

namespace orbilux {

NetworkOutputConfig ConfigFor(const FoundLight& light) {
    const NetProtocolSpec* spec = FindProtocol(light.protocol);
    NetworkOutputConfig c = spec != nullptr ? DefaultConfig(*spec) : NetworkOutputConfig{};
    c.host = light.address;
    if (light.protocol == NetProtocol::Ddp) {
        c.pixels = std::clamp(light.leds / kChannelCount, 1, kMaxPixelsPerChannel);
    } else {
        c.universe = light.universe;
    }
    return c;
}

int LedsLeftDark(const FoundLight& light) {
    if (light.protocol != NetProtocol::Ddp) {
        return 0;
    }
    return std::max(0, light.leds - kChannelCount * ConfigFor(light).pixels);
}

}  // namespace orbilux
