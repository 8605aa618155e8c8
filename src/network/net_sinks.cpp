// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/net_sinks.h"

namespace orbilux {

// Each protocol's maker, defined in its own file, and its entry in the table.
SinkMakerFn MakeSacnSink, MakeArtNetSink, MakeDdpSink, MakeOlaSink, MakeSoundSyncSink;
DiscoveryMakerFn MakeSacnDiscovery;

namespace {

constexpr NetSinkKind kSinkKinds[] = {
    {NetProtocol::Sacn, MakeSacnSink, MakeSacnDiscovery},
    {NetProtocol::ArtNet, MakeArtNetSink},
    {NetProtocol::Ddp, MakeDdpSink},
    {NetProtocol::Ola, MakeOlaSink},
    {NetProtocol{"Sound sync"}, MakeSoundSyncSink},
};

}  // namespace

std::vector<SlotPart> SlotParts(std::span<const NetworkOutputConfig> members) {
    std::vector<SlotPart> parts;
    for (const NetworkOutputConfig& c : members) {
        parts.push_back({c.layout, c.start});
    }
    return parts;
}

std::vector<ProtocolDiscovery> MakeDiscoveries(const DiscoveryParts& parts) {
    std::vector<ProtocolDiscovery> all;
    for (const NetSinkKind& kind : kSinkKinds) {
        if (kind.discovery != nullptr) {
            all.push_back({kind.protocol, kind.discovery(parts)});
        }
    }
    return all;
}

std::shared_ptr<NetworkLightSink> MakeNetworkSink(const NetworkOutputConfig& config,
                                                  const SinkParts& parts) {
    for (const NetSinkKind& kind : kSinkKinds) {
        if (kind.protocol == config.protocol) {
            return kind.make(config, parts);
        }
    }
    return nullptr;
}

}  // namespace orbilux
