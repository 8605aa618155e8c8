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

std::string ListingLine(const FoundLight& light) {
    std::string line = std::string(ProtocolText(light.protocol)) + '\t' + light.address + '\t' +
                       PrintableText(light.name);
    if (light.protocol == NetProtocol::Ddp && light.leds == 0) {
        line += " (WLED, its JSON API did not answer)";
    } else if (light.protocol == NetProtocol::Ddp) {
        line += " (WLED " + PrintableText(light.version) + ", " + std::to_string(light.leds) +
                " LEDs: " + std::to_string(ConfigFor(light).pixels) + " a channel, " +
                std::to_string(LedsLeftDark(light)) + " left dark)";
    } else {
        line += " (universe " + std::to_string(light.universe) + ")";
    }
    return line;
}

}  // namespace orbilux
