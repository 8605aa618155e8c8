// SPDX-License-Identifier: GPL-3.0-or-later
// DDP's half of its descriptor: Pixels LEDs a channel as RGB from pixel Start, in packets of at
// most 480 pixels.
#include <algorithm>
#include <cstdint>

#include "network/ddp_packet.h"
#include "network/light_slots.h"
#include "network/net_sinks.h"
#include "network/udp_light_sink.h"

namespace orbilux {
namespace {

class DdpEncoder final : public UdpEncoder {
  public:
    explicit DdpEncoder(const NetworkOutputConfig& c) : config_(c) {}

    Destination Where() const override {
        return {config_.host, static_cast<uint16_t>(config_.port)};
    }
    void Payload(const ShownChannels& shown, std::vector<uint8_t>& payload) const override {
        ComposePixels(shown, config_.pixels, payload);
    }
    size_t PayloadLimit(const DeviceInfo& device) const override {
        if (device.answer != DeviceInfo::Answer::Answered || !device.wled || device.leds <= 0) {
            return SIZE_MAX;  // a receiver that gave no length takes what the entry covers
        }
        const int64_t leds = std::max<int64_t>(int64_t{device.leds} - config_.start, 0);
        return static_cast<size_t>(leds) * kRgbSlots;
    }
    void Encode(std::span<const uint8_t> payload, Datagrams& out) override {
        sequence_ = NextDdpSequence(sequence_);
        out = EncodeDdp(sequence_,
                        static_cast<uint32_t>(config_.start) * static_cast<uint32_t>(kRgbSlots),
                        payload);
    }

  private:
    const NetworkOutputConfig config_;
    uint8_t sequence_ = 0;
};

}  // namespace

std::shared_ptr<NetworkLightSink> MakeDdpSink(const NetworkOutputConfig& c, const SinkParts& p) {
    return std::make_shared<UdpLightSink>(c, std::make_unique<DdpEncoder>(c), p.network, p.sockets,
                                          p.wake, p.log);
}

}  // namespace orbilux
