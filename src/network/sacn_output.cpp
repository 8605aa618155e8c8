// SPDX-License-Identifier: GPL-3.0-or-later
// sACN's half of its descriptor: universe slots (of every output to the universe) in E1.31 data
// packets, to the host or the universe's multicast group (a group by the chosen interface and
// hops, multicast_destination.h), at
// the output's priority; a change in three packets, keep-alives under a second apart; at exit
// three Stream_Terminated packets after the dark frame, 25 ms apart; its universe discovery as
// the descriptor's announcements.
#include <algorithm>
#include <map>

#include "model/net_protocol.h"
#include "network/light_slots.h"
#include "network/multicast_destination.h"
#include "network/net_sinks.h"
#include "network/udp_light_sink.h"

namespace orbilux {
namespace {

constexpr int kTerminationPackets = 3;

class SacnEncoder final : public UdpEncoder {
  public:
    SacnEncoder(const NetworkOutputConfig& c, const Cid& cid, std::string_view source_name,
                std::vector<SlotPart> parts)
        : config_(c),
          cid_(cid),
          source_name_(source_name),
          parts_(std::move(parts)),
          priority_(static_cast<uint8_t>(KeyNumber(c, kPriorityKey))) {}

    Destination Where() const override {
        return HostOrGroup(
            config_, AddressText(E131MulticastGroup(static_cast<uint16_t>(config_.universe))));
    }
    void Payload(const ShownChannels& shown, std::vector<uint8_t>& payload) const override {
        const DmxUniverse u = ComposeSlots(shown, parts_);
        payload.assign(u.begin(), u.end());
    }
    void Encode(std::span<const uint8_t> payload, Datagrams& out) override {
        out.clear();
        out.push_back(Packet(payload, false));
    }
    int EndingCopies() const override { return kTerminationPackets; }
    void Ending(std::span<const uint8_t> dark, Datagrams& out) override {
        out.clear();
        out.push_back(Packet(dark, true));
    }

  private:
    std::vector<uint8_t> Packet(std::span<const uint8_t> slots, bool terminated) {
        E131Header h;
        h.cid = cid_;
        h.source_name = source_name_;
        h.priority = priority_;
        h.sequence = sequence_++;
        h.universe = static_cast<uint16_t>(config_.universe);
        h.stream_terminated = terminated;
        return EncodeE131(h, slots);
    }

    const NetworkOutputConfig config_;
    const Cid cid_;
    const std::string source_name_;
    const std::vector<SlotPart> parts_;
    const uint8_t priority_;
    uint8_t sequence_ = 0;
};

std::vector<Announcement> AnnounceUniverses(std::span<const Announced> outputs, const Cid& cid,
                                            std::string_view source_name) {
    // Per interface: its universes and the highest TTL of its outputs.
    std::map<std::string, std::pair<std::vector<uint16_t>, int>> by_interface;
    for (const Announced& a : outputs) {
        auto& [universes, ttl] = by_interface[a.leaves_by];
        universes.push_back(static_cast<uint16_t>(a.config.universe));
        ttl = std::max(ttl, KeyNumber(a.config, kTtlKey));
    }
    const std::string group = AddressText(E131MulticastGroup(kE131DiscoveryUniverse));
    std::vector<Announcement> out;
    for (auto& [interface_name, page] : by_interface) {
        auto& [universes, ttl] = page;
        std::sort(universes.begin(), universes.end());
        universes.erase(std::unique(universes.begin(), universes.end()), universes.end());
        out.push_back({{group, kE131Port, true, ttl, interface_name},
                       EncodeE131Discovery(cid, source_name, universes)});
    }
    return out;
}

}  // namespace

extern const DiscoveryHook kSacnDiscovery{
    .period = std::chrono::seconds(10),
    .group = {AddressText(E131MulticastGroup(kE131DiscoveryUniverse)), kE131Port, true, 1, {}},
    .announce = AnnounceUniverses};

std::shared_ptr<StreamSink> MakeSacnSink(const NetworkOutputConfig& c, const SinkParts& p) {
    (void)c;  // the first member
    const std::vector<SlotPart> parts = SlotParts(p.members);
    return MakeUniverseSink(
        p.members,
        [&](const NetworkOutputConfig& m) {
            return std::make_unique<SacnEncoder>(m, p.cid, p.source_name, parts);
        },
        p.network, p.sockets, p.wake, p.log, kSacnPace);
}

}  // namespace orbilux
