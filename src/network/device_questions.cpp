// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/device_questions.h"

#include "network/artdmx_packet.h"
#include "network/artpoll_packet.h"
#include "network/multicast_destination.h"

#include "model/net_protocol.h"

namespace orbilux {

std::optional<WledInfo> AskWled(Network& network, const std::string& host, uint16_t port,
                                std::chrono::milliseconds timeout) {
    const Reply r = network.HttpGet(host, port, kWledInfoPath, timeout);
    return r.answered ? ParseWledInfo(r.body) : std::nullopt;
}

Poll ArtPollTo(const std::string& to, uint16_t port, std::chrono::milliseconds wait) {
    Poll poll;
    poll.to = to;
    poll.port = port;
    poll.datagram = EncodeArtPoll();
    poll.reply_port = kArtNetPort;
    poll.wait = wait;
    // A node broadcasting ArtDmx meanwhile must not fill the poll before a late reply.
    poll.keep = [](const Received& r) { return ParseArtPollReply(r.bytes).has_value(); };
    return poll;
}

DeviceInfo CheckWled(Network& network, const NetworkOutputConfig& c) {
    DeviceInfo d;
    d.answer = DeviceInfo::Answer::NoAnswer;
    if (const auto info = AskWled(network, c.host, kWledHttpPort, kWledCheckTimeout)) {
        d.answer = DeviceInfo::Answer::Answered;
        d.wled = true;
        d.name = info->name;
        d.version = info->version;
        d.leds = info->leds;
        d.audio_sync = info->audio_sync;
    }
    return d;
}

std::vector<std::string> SoundSyncReceivers(const NetworkOutputConfig& c) {
    std::vector<std::string> list = TargetList(KeyText(c, kTargetsKey));
    if (list.empty()) {
        list.push_back(c.host);
    }
    std::erase_if(list, [](const std::string& h) { return h.empty() || IsMulticastAddress(h); });
    return list;
}

DeviceInfo CheckSoundSyncReceivers(Network& network, const NetworkOutputConfig& c) {
    DeviceInfo d;
    for (const std::string& host : SoundSyncReceivers(c)) {
        SyncReceiver r;
        r.host = host;
        if (const auto info = AskWled(network, host, kWledHttpPort, kWledCheckTimeout)) {
            r.answered = true;
            r.name = info->name;
            r.audio_sync = info->audio_sync;
        }
        d.receivers.push_back(std::move(r));
    }
    if (!d.receivers.empty()) {
        d.answer = DeviceInfo::Answer::Answered;
        d.wled = true;
    }
    return d;
}

DeviceInfo CheckArtNetNode(Network& network, const NetworkOutputConfig& c) {
    DeviceInfo d;
    d.answer = DeviceInfo::Answer::NoAnswer;
    const std::string address = network.Ipv4Address(c.host);
    if (address.empty()) {
        return d;
    }
    Poll poll = ArtPollTo(address, static_cast<uint16_t>(c.port), kArtPollWait);
    // A node names itself in its reply; the sender's address may be another of its own.
    poll.enough = [&](const Received& r) {
        const auto node = ParseArtPollReply(r.bytes);
        return node && node->address == address;
    };
    for (const Received& r : network.PollUnicast(poll)) {
        if (const auto node = ParseArtPollReply(r.bytes); node && node->address == address) {
            d.answer = DeviceInfo::Answer::Answered;
            d.name = node->short_name.empty() ? node->long_name : node->short_name;
            break;
        }
    }
    return d;
}

}  // namespace orbilux
