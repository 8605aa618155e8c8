// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/net_sinks.h"

#include "network/device_questions.h"

namespace orbilux {

// Each protocol's maker, defined in its own file, and its entry in the table.
SinkMakerFn MakeSacnSink, MakeArtNetSink, MakeDdpSink, MakeOlaSink, MakeSoundSyncSink;

namespace {

constexpr NetSinkKind kSinkKinds[] = {
    {.protocol = NetProtocol::Sacn, .make = MakeSacnSink, .discovery = &kSacnDiscovery},
    {.protocol = NetProtocol::ArtNet, .make = MakeArtNetSink, .check_device = CheckArtNetNode},
    {.protocol = NetProtocol::Ddp, .make = MakeDdpSink, .check_device = CheckWled},
    {.protocol = NetProtocol::Ola, .make = MakeOlaSink},
    {.protocol = NetProtocol::SoundSync,
     .make = MakeSoundSyncSink,
     .check_device = CheckSoundSyncReceivers},
};

}  // namespace

std::vector<SlotPart> SlotParts(std::span<const NetworkOutputConfig> members) {
    std::vector<SlotPart> parts;
    for (const NetworkOutputConfig& c : members) {
        parts.push_back({c.layout, c.start, OrderOf(c)});
    }
    return parts;
}

std::vector<ProtocolDiscovery> MakeDiscoveries(const DiscoveryParts& parts) {
    std::vector<ProtocolDiscovery> all;
    for (const NetSinkKind& kind : kSinkKinds) {
        if (kind.discovery != nullptr) {
            all.push_back({kind.protocol, MakeHookDiscovery(*kind.discovery, parts)});
        }
    }
    return all;
}

const NetSinkKind* FindSinkKind(NetProtocol protocol) {
    for (const NetSinkKind& kind : kSinkKinds) {
        if (kind.protocol == protocol) {
            return &kind;
        }
    }
    return nullptr;
}

std::shared_ptr<StreamSink> MakeNetworkSink(const NetworkOutputConfig& config,
                                            const SinkParts& parts) {
    const NetSinkKind* kind = FindSinkKind(config.protocol);
    return kind != nullptr && kind->make != nullptr ? kind->make(config, parts) : nullptr;
}

}  // namespace orbilux
