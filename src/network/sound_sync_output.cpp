// SPDX-License-Identifier: GPL-3.0-or-later
// Sound sync's half of its descriptor: every cycle's analysis as a WLED audio-sync packet, to the
// host or to WLED's multicast group, also in silence (receivers render each packet; a gap reads
// as the sound stopping). The payload is the cycle's own packet; the stream's state (smoothed
// level, beat edge, counter) is added as it is sent.
#include "network/net_sinks.h"
#include "network/sound_sync_analysis.h"
#include "network/udp_light_sink.h"

#include "model/net_protocol.h"

namespace orbilux {
namespace {

constexpr std::string_view kWledGroup = "239.0.0.1";

// An IPv4 address in 224.0.0.0/4, written as a dotted quad.
bool IsMulticastAddress(std::string_view host) {
    int first = 0;
    size_t i = 0;
    for (; i < host.size() && i < 3 && host[i] >= '0' && host[i] <= '9'; ++i) {
        first = first * 10 + (host[i] - '0');
    }
    return i > 0 && i < host.size() && host[i] == '.' && first >= 224 && first <= 239;
}

class SoundSyncEncoder final : public UdpEncoder {
  public:
    explicit SoundSyncEncoder(const NetworkOutputConfig& c) : config_(c) {}

    Destination Where() const override {
        Destination to{config_.host, static_cast<uint16_t>(config_.port)};
        if (to.host.empty()) {
            to.host = std::string(kWledGroup);
        }
        to.multicast = IsMulticastAddress(to.host);
        to.multicast_ttl = KeyNumber(config_, kTtlKey);
        to.interface_name = KeyText(config_, kInterfaceKey);
        return to;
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

std::shared_ptr<NetworkLightSink> MakeSoundSyncSink(const NetworkOutputConfig& c,
                                                    const SinkParts& p) {
    return std::make_shared<UdpLightSink>(c, std::make_unique<SoundSyncEncoder>(c), p.network,
                                          p.sockets, p.wake, p.log);
}

}  // namespace orbilux
