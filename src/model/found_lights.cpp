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
    NetworkOutputConfig c = spec != nullptr ? NewConfig(*spec) : NetworkOutputConfig{};
    c.host = light.address;
    if (IsStrip(light)) {
        c.pixels = kAutoPixels;  // the whole strip, as long as it says it is
    } else {
        c.universe = light.universe;
    }
    return c;
}

std::string LedsPerChannelText(const FoundLight& light) {
    const NetworkOutputConfig c = ConfigFor(light);
    if (!AutoPixels(c)) {
        return std::to_string(c.pixels);
    }
    const int shared = AutoLeds(c, light.leds);
    const int fewest = shared / kChannelCount;
    return shared % kChannelCount == 0 ? std::to_string(fewest)
                                       : std::to_string(fewest) + "-" + std::to_string(fewest + 1);
}

int LedsLeftDark(const FoundLight& light) {
    if (!IsStrip(light)) {
        return 0;
    }
    const NetworkOutputConfig c = ConfigFor(light);
    if (AutoPixels(c)) {
        return std::max(0, light.leds - c.start - AutoLeds(c, light.leds));
    }
    return std::max(0, light.leds - c.start - LitLeds(c));
}

}  // namespace orbilux
