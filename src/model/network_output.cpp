// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/network_output.h"

#include <algorithm>

namespace orbilux {

std::string_view ProblemText(ConfigProblem problem) {
    switch (problem) {
        case ConfigProblem::None:
            return "";
        case ConfigProblem::UnknownProtocol:
            return "unknown protocol";
        case ConfigProblem::UnknownLayout:
            return "unknown layout (dimmer or rgb)";
        case ConfigProblem::PortOutOfRange:
            return "port out of range 1..65535";
        case ConfigProblem::UniverseOutOfRange:
            return "universe out of range";
        case ConfigProblem::StartOutOfRange:
            return "start out of range";
        case ConfigProblem::ChannelsDoNotFit:
            return "18 channels do not fit after Start";
        case ConfigProblem::PixelsOutOfRange:
            return "pixels out of range 1..10000";
        case ConfigProblem::HostMissing:
            return "no host (this protocol is never broadcast)";
        case ConfigProblem::TooManyOutputs:
            return "more outputs than 256";
        case ConfigProblem::TooManyLeds:
            return "the outputs before it drive all the LEDs allowed";
        case ConfigProblem::TtlOutOfRange:
            return "TTL out of range 1..255";
        case ConfigProblem::PriorityOutOfRange:
            return "priority out of range 0..200";
        case ConfigProblem::OverlapsOutput:
            return "overlaps another output";
    }
    return "";
}

}  // namespace orbilux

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
    return config.protocol == NetProtocol::Ddp ? 18 * config.pixels : 0;
}

bool LedCountDiffers(const NetworkOutputConfig& config, const DeviceInfo& device) {
    return device.answer == DeviceInfo::Answer::Answered && device.wled && device.leds > 0 &&
           device.leds != config.start + LitLeds(config);
}

int LitOnStrip(const NetworkOutputConfig& config, const DeviceInfo& device) {
    return std::clamp(device.leds - config.start, 0, LitLeds(config));
}

}  // namespace orbilux
