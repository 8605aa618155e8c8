// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/status_line.h"

#include "log/terminal_text.h"
#include "model/net_protocol.h"

namespace orbilux {

std::string StatusLine(const NetworkOutputReport& report) {
    const DeviceInfo& d = report.device;
    if (report.state == NetState::NothingListens) {
        return "nothing listens on port " + std::to_string(report.config.port);
    }
    if (report.state != NetState::Sending || d.answer == DeviceInfo::Answer::NotAsked) {
        return std::string(StateText(report.state));
    }
    if (d.answer == DeviceInfo::Answer::NoAnswer) {
        return "sending (no answer from the device)";
    }
    if (!d.wled) {
        return "sending to node " + CutOutsideText(d.name);
    }
    // Escaped by the log, which this line is for.
    std::string line = "sending to " + CutOutsideText(d.name) + " (WLED " +
                       CutOutsideText(d.version) + ", " + std::to_string(d.leds) + " LEDs)";
    if (LedCountDiffers(report.config, d)) {
        line += "; the strip has " + std::to_string(d.leds) + " LEDs; " +
                std::to_string(LitOnStrip(report.config, d)) + " are lit";
    }
    return line;
}

std::string ListingLine(const FoundLight& light) {
    std::string line = std::string(ProtocolText(light.protocol)) + '\t' + light.address + '\t' +
                       TerminalSafe(CutOutsideText(light.name));
    if (light.protocol == NetProtocol::Ddp && light.leds == 0 && !light.version.empty()) {
        line +=
            " (WLED " + TerminalSafe(CutOutsideText(light.version)) + ", no LED count it can use)";
    } else if (light.protocol == NetProtocol::Ddp && light.leds == 0) {
        line += " (WLED, its JSON API did not answer)";
    } else if (light.protocol == NetProtocol::Ddp) {
        line += " (WLED " + TerminalSafe(CutOutsideText(light.version)) + ", " +
                std::to_string(light.leds) + " LEDs: " + std::to_string(ConfigFor(light).pixels) +
                " a channel, " + std::to_string(LedsLeftDark(light)) + " left dark)";
    } else {
        line += " (universe " + std::to_string(light.universe) + ")";
    }
    return line;
}

}  // namespace orbilux
