#include "model/network_output.h"

#include <cctype>

namespace orbilux {
namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

constexpr int kDmxSlots = 512;
constexpr int kChannels = 18;

}  // namespace

NetProtocol ProtocolFromText(std::string_view text) {
    for (NetProtocol p :
         {NetProtocol::Sacn, NetProtocol::ArtNet, NetProtocol::Ddp, NetProtocol::Ola}) {
        if (SameLetters(text, ProtocolText(p))) {
            return p;
        }
    }
    return NetProtocol::Unknown;
}

std::string_view ProtocolText(NetProtocol protocol) {
    switch (protocol) {
        case NetProtocol::Sacn:
            return "sACN";
        case NetProtocol::ArtNet:
            return "Art-Net";
        case NetProtocol::Ddp:
            return "DDP";
        case NetProtocol::Ola:
            return "OLA";
        case NetProtocol::Unknown:
            break;
    }
    return "";
}

int DefaultPort(NetProtocol protocol) {
    switch (protocol) {
        case NetProtocol::Sacn:
            return 5568;
        case NetProtocol::ArtNet:
            return 6454;
        case NetProtocol::Ddp:
            return 4048;
        case NetProtocol::Ola:
            return kOlaDefaultPort;
        case NetProtocol::Unknown:
            break;
    }
    return 0;
}

int DefaultUniverse(NetProtocol protocol) {
    return protocol == NetProtocol::ArtNet ? 0 : 1;
}
int DefaultStart(NetProtocol protocol) {
    return protocol == NetProtocol::Ddp ? 0 : 1;
}

ConfigProblem CheckConfig(const NetworkOutputConfig& c) {
    if (c.protocol == NetProtocol::Unknown) {
        return ConfigProblem::UnknownProtocol;
    }
    if (c.port < 1 || c.port > 65535) {
        return ConfigProblem::PortOutOfRange;
    }
    if (c.protocol == NetProtocol::Ddp) {
        if (c.host.empty()) {
            return ConfigProblem::HostMissing;
        }
        if (c.pixels < 1 || c.pixels > kMaxPixelsPerChannel) {
            return ConfigProblem::PixelsOutOfRange;
        }
        if (c.start < 0 || c.start > kMaxDdpStartPixel) {
            return ConfigProblem::StartOutOfRange;
        }
        return ConfigProblem::None;
    }
    if (!c.layout_known) {
        return ConfigProblem::UnknownLayout;
    }
    switch (c.protocol) {
        case NetProtocol::Sacn:
            if (c.universe < 1 || c.universe > 63999) {
                return ConfigProblem::UniverseOutOfRange;
            }
            break;
        case NetProtocol::ArtNet:
            if (c.universe < 0 || c.universe > 32767) {
                return ConfigProblem::UniverseOutOfRange;
            }
            if (c.host.empty()) {
                return ConfigProblem::HostMissing;
            }
            break;
        default:
            if (c.universe < 0) {
                return ConfigProblem::UniverseOutOfRange;
            }
            break;
    }
    if (c.start < 1 || c.start > kDmxSlots) {
        return ConfigProblem::StartOutOfRange;
    }
    const int width = c.layout == SlotLayout::Rgb ? 3 * kChannels : kChannels;
    if (c.start - 1 + width > kDmxSlots) {
        return ConfigProblem::ChannelsDoNotFit;
    }
    return ConfigProblem::None;
}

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
    }
    return "";
}

}  // namespace orbilux
