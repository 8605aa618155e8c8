// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/network_output.h"

#include <algorithm>

#include "model/net_protocol.h"

namespace orbilux {

std::string_view StateText(NetState state) {
    switch (state) {
        case NetState::Disabled:
            return "disabled";
        case NetState::Invalid:
            return "inactive";
        case NetState::Connecting:
            return "connecting";
        case NetState::Sending:
            return "sending";
        case NetState::NoRoute:
            return "no route to host";
        case NetState::HostNotFound:
            return "host name not found";
        case NetState::NoDaemon:
            return "no OLA daemon";
        case NetState::SendFailed:
            return "send failed";
        case NetState::NothingListens:
            return "nothing listens on the port";
        case NetState::HostDown:
            return "host does not answer";
        case NetState::Broadcast:
            return "a broadcast address: enter the node's own address";
    }
    return "";
}

int LitLeds(const NetworkOutputConfig& config) {
    const NetProtocolSpec& spec = SpecOf(config.protocol);
    return spec.leds != nullptr ? static_cast<int>(spec.leds(config)) : 0;
}

bool LedCountDiffers(const NetworkOutputConfig& config, const DeviceInfo& device) {
    return device.answer == DeviceInfo::Answer::Answered && device.wled && device.leds > 0 &&
           device.leds != config.start + LitLeds(config);
}

int LitOnStrip(const NetworkOutputConfig& config, const DeviceInfo& device) {
    return std::clamp(device.leds - config.start, 0, LitLeds(config));
}

}  // namespace orbilux
