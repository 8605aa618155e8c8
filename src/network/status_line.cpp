// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/status_line.h"

#include "log/terminal_text.h"
#include "model/net_protocol.h"
#include "model/network_status_words.h"

namespace orbilux {

std::string StatusLine(const NetworkOutputReport& report) {
    std::string line;
    for (const StatusPart& part : StatusParts(report)) {
        std::vector<std::string> args;
        for (const StatusArg& a : part.args) {
            // Cut here, escaped by the log, which this line is for.
            args.push_back(a.from_device ? CutOutsideText(a.text) : a.text);
        }
        line += part.joiner;
        line += FillIn(part.phrase.english, args);
    }
    return line;
}

std::string ListingLine(const FoundLight& light) {
    std::string line = std::string(ProtocolText(light.protocol)) + '\t' + light.address + '\t' +
                       TerminalSafe(CutOutsideText(light.name));
    if (IsStrip(light) && light.leds == 0 && !light.version.empty()) {
        line +=
            " (WLED " + TerminalSafe(CutOutsideText(light.version)) + ", no LED count it can use)";
    } else if (IsStrip(light) && light.leds == 0) {
        line += " (WLED, its JSON API did not answer)";
    } else if (IsStrip(light)) {
        line += " (WLED " + TerminalSafe(CutOutsideText(light.version)) + ", " + std::to_string(light.leds) +
                " LEDs: " + LedsPerChannelText(light) + " a channel, " +
                std::to_string(LedsLeftDark(light)) + " left dark)";
    } else {
        line += " (universe " + std::to_string(light.universe) + ")";
    }
    return line;
}

}  // namespace orbilux
