// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/network_output.h"

#include <algorithm>
#include <cctype>

#include "model/channels.h"
#include "model/net_protocol.h"
#include "model/network_status_words.h"

namespace orbilux {

std::string_view StateText(NetState state) {
    if (state == NetState::NothingListens) {
        return "nothing listens on the port";  // no port to name here
    }
    return StatePhrase(state).english;
}

ChannelOrder OrderOf(const NetworkOutputConfig& config) {
    const NetProtocolSpec& spec = SpecOf(config.protocol);
    if (FindKey(spec, kOrderKey) == nullptr) {
        return ChannelOrder::Forward;
    }
    std::string word = KeyText(config, kOrderKey);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return word == "reverse"  ? ChannelOrder::Reverse
           : word == "mirror" ? ChannelOrder::Mirror
                              : ChannelOrder::Forward;
}

int SlotSpan(const NetworkOutputConfig& config) {
    return kChannelCount * SlotWidth(config.layout) * OrderCopies(OrderOf(config));
}

int LitLeds(const NetworkOutputConfig& config) {
    const NetProtocolSpec& spec = SpecOf(config.protocol);
    return spec.leds != nullptr ? static_cast<int>(spec.leds(config)) : 0;
}

bool AutoPixels(const NetworkOutputConfig& config) {
    return SpecOf(config.protocol).leds != nullptr && config.pixels == kAutoPixels;
}

int AutoLeds(const NetworkOutputConfig& config, int leds) {
    if (leds <= 0) {
        return kChannelCount * kAutoPixelsUnanswered * OrderCopies(OrderOf(config));
    }
    return std::clamp(leds - config.start, 0, kMaxAutoLeds);
}

bool LedCountDiffers(const NetworkOutputConfig& config, const DeviceInfo& device) {
    return !AutoPixels(config) && device.answer == DeviceInfo::Answer::Answered && device.wled &&
           device.leds > 0 && device.leds != config.start + LitLeds(config);
}

bool StripTooShort(const NetworkOutputConfig& config, const DeviceInfo& device) {
    return LedCountDiffers(config, device) && device.leds < config.start + LitLeds(config);
}

int LitOnStrip(const NetworkOutputConfig& config, const DeviceInfo& device) {
    return std::clamp(device.leds - config.start, 0, LitLeds(config));
}

}  // namespace orbilux
