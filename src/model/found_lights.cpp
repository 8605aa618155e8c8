// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/found_lights.h"

#include <algorithm>
#include <cctype>
#include <string_view>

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

namespace {

std::string_view Trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SameHost(std::string_view a, std::string_view b) {
    a = Trimmed(a);
    b = Trimmed(b);
    return !a.empty() && a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool Drives(const NetworkOutputConfig& entry, const FoundLight& light) {
    if (entry.protocol == NetProtocol::SoundSync || !SameHost(entry.host, light.address)) {
        return false;
    }
    if (entry.protocol == NetProtocol::ArtNet && light.protocol == NetProtocol::ArtNet) {
        return entry.universe == light.universe;
    }
    return true;
}

bool Listed(const FoundLight& light, const std::vector<NetworkOutputConfig>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const NetworkOutputConfig& e) { return Drives(e, light); });
}

std::vector<NetworkOutputConfig> EntriesToAdd(const std::vector<FoundLight>& found,
                                              const std::vector<size_t>& chosen,
                                              std::vector<NetworkOutputConfig> listed) {
    std::vector<NetworkOutputConfig> added;
    for (const size_t i : chosen) {
        if (i >= found.size() || Listed(found[i], listed)) {
            continue;
        }
        added.push_back(ConfigFor(found[i]));
        listed.push_back(added.back());
    }
    return added;
}

}  // namespace orbilux
