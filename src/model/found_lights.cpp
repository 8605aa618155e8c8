// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/found_lights.h"

#include <algorithm>

#include "model/channels.h"
#include "model/net_protocol.h"

namespace orbilux {

bool IsStrip(const FoundLight& light) {
    return SpecOf(light.protocol).leds != nullptr;
}

NetworkOutputConfig ConfigFor(const FoundLight& light) {
    const NetProtocolSpec* spec = FindProtocol(light.protocol);
    NetworkOutputConfig c = spec != nullptr ? DefaultConfig(*spec) : NetworkOutputConfig{};
    c.host = light.address;
    if (IsStrip(light)) {
        c.pixels = std::clamp((light.leds - c.start) / kChannelCount, 1, kMaxPixelsPerChannel);
    } else {
        c.universe = light.universe;
    }
    return c;
}

int LedsLeftDark(const FoundLight& light) {
    if (!IsStrip(light)) {
        return 0;
    }
    const NetworkOutputConfig c = ConfigFor(light);
    return std::max(0, light.leds - c.start - LitLeds(c));
}

}  // namespace orbilux
