// SPDX-License-Identifier: GPL-3.0-or-later
// Sound sync's half of its descriptor: every cycle's analysis as a WLED audio-sync packet, to the
// host or to WLED's multicast group, also in silence (receivers render each packet; a gap reads
// as the sound stopping). The payload is the cycle's own packet; the stream's state (smoothed
// level, beat edge, counter) is added as it is sent.
#include "network/multicast_destination.h"
#include "network/net_sinks.h"
#include "network/sound_sync_analysis.h"
#include "network/udp_light_sink.h"

#include "model/net_protocol.h"

namespace orbilux {
namespace {

class SoundSyncEncoder final : public UdpEncoder {
  public:
    explicit SoundSyncEncoder(const NetworkOutputConfig& c) : config_(c) {}

    Destination Where() const override {
        // WLED's group, as the descriptor names it for the status.
        return HostOrGroup(config_, FindKey(kSoundSyncProtocol, kHostKey)->empty_means);
    }
    bool EveryCycle() const override { return true; }
    void Payload(const ShownChannels& shown, std::vector<uint8_t>& payload) const override {
        // No analysis: the dark frame at exit, silence.
        const SoundSyncPacket p = EncodeSoundSync(
            SoundOfCycle(shown.analysis != nullptr ? *shown.analysis : AnalysisView{}));
        payload.assign(p.begin(), p.end());
    }
    void Encode(std::span<const uint8_t> payload, Datagrams& out) override {
        SoundSyncPacket cycle{};
        std::copy_n(payload.begin(), std::min(payload.size(), cycle.size()), cycle.begin());
        const SoundSyncPacket p = EncodeSoundSync(stream_.Next(DecodeSoundSync(cycle)));
        out.resize(1);
        out[0].assign(p.begin(), p.end());
    }

  private:
    const NetworkOutputConfig config_;
    SoundSyncStream stream_;
};

}  // namespace

std::shared_ptr<StreamSink> MakeSoundSyncSink(const NetworkOutputConfig& c, const SinkParts& p) {
    return std::make_shared<UdpLightSink>(c, std::make_unique<SoundSyncEncoder>(c), p.network,
                                          p.sockets, p.wake, p.log);
}

}  // namespace orbilux
