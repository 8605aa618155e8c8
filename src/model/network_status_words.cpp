// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/network_status_words.h"

#include <charconv>

#include "model/net_protocol.h"

namespace orbilux {
namespace {

constexpr Phrase kSendingToWled{"ac141", "sending to %1 (WLED %2, %3 LEDs)"};
constexpr Phrase kStripDiffers{"ac142", "the strip has %1 LEDs; %2 are lit"};
// A strip shorter than the output: only its own LEDs are sent.
constexpr Phrase kStripShort{"ac176", "the strip has %1 LEDs; this output asks for %2"};
// Multicast with no route: the system has none for the group, so the output needs its interface.
constexpr Phrase kChooseInterface{"ac181", "choose the Interface the lights are on"};
constexpr Phrase kSendingToNode{"ac143", "sending to node %1"};
constexpr Phrase kNoAnswer{"ac144", "sending (no answer from the device)"};
// Sound sync: what each unicast receiver's audio-reactive usermod says (WLED's JSON info).
constexpr Phrase kReceives{"ac235", "%1 receives the sound"};
constexpr Phrase kNotSetToReceive{"ac236", "%1 is not set to receive (Sync mode)"};
constexpr Phrase kAudioReactiveOff{"ac237", "%1 has AudioReactive turned off (Usermods)"};
constexpr Phrase kNoAudioReactive{
    "ac238", "%1 cannot receive: its WLED build has no audio-reactive usermod"};
constexpr Phrase kNotAWled{"ac239", "%1 does not answer as a WLED"};

Phrase ReceiverPhrase(const SyncReceiver& r) {
    if (!r.answered) {
        return kNotAWled;
    }
    switch (r.audio_sync) {
        case AudioSync::Receives:
            return kReceives;
        case AudioSync::Off:
        case AudioSync::Sends:
            return kNotSetToReceive;
        case AudioSync::Disabled:
            return kAudioReactiveOff;
        case AudioSync::NoUsermod:
            break;
    }
    return kNoAudioReactive;
}

// An empty Host that means a group, or a group as the Host (224.0.0.0 to 239.255.255.255).
bool SendsToGroup(const NetworkOutputConfig& c) {
    const NetKeyUse* host = FindKey(SpecOf(c.protocol), kHostKey);
    if (host == nullptr || FindKey(SpecOf(c.protocol), kInterfaceKey) == nullptr) {
        return false;
    }
    if (c.host.empty()) {
        return !host->empty_means.empty();
    }
    int first = 0;
    const auto [end, error] = std::from_chars(c.host.data(), c.host.data() + c.host.size(), first);
    return error == std::errc() && end != c.host.data() + c.host.size() && *end == '.' &&
           first >= 224 && first <= 239;
}

StatusArg Number(int n) {
    return {std::to_string(n), false};
}

StatusArg Said(const std::string& s) {
    return {s, true};
}

}  // namespace

Phrase StatePhrase(NetState s) {
    switch (s) {
        case NetState::Sending:
            return {"ac77", "sending"};
        case NetState::NoRoute:
            return {"ac78", "no route to host"};
        case NetState::HostNotFound:
            return {"ac79", "host name not found"};
        case NetState::NoDaemon:
            return {"ac80", "no OLA daemon"};
        case NetState::Disabled:
            return {"ac81", "disabled"};
        case NetState::Connecting:
            return {"ac82", "connecting"};
        case NetState::SendFailed:
            return {"ac83", "send failed"};
        case NetState::Invalid:
            break;
        case NetState::NothingListens:
            return {"ac138", "nothing listens on port %1"};
        case NetState::HostDown:
            return {"ac139", "host does not answer"};
        case NetState::Broadcast:
            return {"ac140", "a broadcast address: enter the node's own address"};
    }
    return {"ac84", "inactive"};
}

std::string FillIn(std::string_view text, const std::vector<std::string>& args) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto n = static_cast<size_t>(text[i + 1] - '1');
            if (n < args.size()) {
                out += args[n];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::vector<StatusPart> StatusParts(const NetworkOutputReport& r) {
    const DeviceInfo& d = r.device;
    if (r.state == NetState::NothingListens) {
        return {{"", StatePhrase(r.state), {Number(r.config.port)}}};
    }
    if (r.state == NetState::NoRoute && SendsToGroup(r.config) &&
        KeyText(r.config, kInterfaceKey).empty()) {
        return {{"", StatePhrase(r.state), {}}, {": ", kChooseInterface, {}}};
    }
    if (r.state != NetState::Sending || d.answer == DeviceInfo::Answer::NotAsked) {
        return {{"", StatePhrase(r.state), {}}};
    }
    if (d.answer == DeviceInfo::Answer::NoAnswer) {
        return {{"", kNoAnswer, {}}};
    }
    if (!d.receivers.empty()) {
        std::vector<StatusPart> parts{{"", StatePhrase(r.state), {}}};
        for (const SyncReceiver& rx : d.receivers) {
            parts.push_back(
                {"; ", ReceiverPhrase(rx), {Said(rx.name.empty() ? rx.host : rx.name)}});
        }
        return parts;
    }
    if (!d.wled) {
        return {{"", kSendingToNode, {Said(d.name)}}};
    }
    std::vector<StatusPart> parts{
        {"", kSendingToWled, {Said(d.name), Said(d.version), Number(d.leds)}}};
    if (StripTooShort(r.config, d)) {
        parts.push_back(
            {"; ", kStripShort, {Number(d.leds), Number(r.config.start + LitLeds(r.config))}});
    } else if (LedCountDiffers(r.config, d)) {
        parts.push_back({"; ", kStripDiffers, {Number(d.leds), Number(LitOnStrip(r.config, d))}});
    }
    return parts;
}

}  // namespace orbilux
