// SPDX-License-Identifier: GPL-3.0-or-later
// Art-Net's half of its descriptor: universe slots (of every output to the universe) in ArtDmx
// packets at the port-address, the same packets to each node of the universe.
#include "network/artdmx_packet.h"
#include "network/light_slots.h"
#include "network/net_sinks.h"
#include "network/udp_light_sink.h"

namespace orbilux {
namespace {

class ArtNetEncoder final : public UdpEncoder {
  public:
    ArtNetEncoder(const NetworkOutputConfig& c, std::vector<SlotPart> parts)
        : config_(c), parts_(std::move(parts)) {}

    Destination Where() const override {
        return {config_.host, static_cast<uint16_t>(config_.port)};
    }
    void Payload(const ShownChannels& shown, std::vector<uint8_t>& payload) const override {
        const DmxUniverse u = ComposeSlots(shown, parts_);
        payload.assign(u.begin(), u.end());
    }
    void Encode(std::span<const uint8_t> payload, Datagrams& out) override {
        sequence_ = NextArtNetSequence(sequence_);
        out.clear();
        out.push_back(EncodeArtDmx(sequence_, static_cast<uint16_t>(config_.universe), payload));
    }

  private:
    const NetworkOutputConfig config_;
    const std::vector<SlotPart> parts_;
    uint8_t sequence_ = 0;
};

}  // namespace

std::shared_ptr<StreamSink> MakeArtNetSink(const NetworkOutputConfig& c, const SinkParts& p) {
    (void)c;  // the first member
    const std::vector<SlotPart> parts = SlotParts(p.members);
    return MakeUniverseSink(
        p.members,
        [&](const NetworkOutputConfig& m) { return std::make_unique<ArtNetEncoder>(m, parts); },
        p.network, p.sockets, p.wake, p.log);
}

}  // namespace orbilux
