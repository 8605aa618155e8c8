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
    void Know(const DeviceInfo& device) override {
        const bool told = device.answer == DeviceInfo::Answer::Answered && device.wled;
        strip_leds_ = told ? std::max(device.leds, 0) : 0;
    }
    void Payload(const ShownChannels& shown, std::vector<uint8_t>& payload) const override {
        if (AutoPixels(config_)) {
            ComposeShared(shown, AutoLeds(config_, strip_leds_), payload);
            return;
        }
        ComposePixels(shown, config_.pixels, payload);
        if (strip_leds_ > 0) {
            // Nothing past the strip's last LED: a receiver drops it anyway.
            const int64_t leds = std::max<int64_t>(int64_t{strip_leds_} - config_.start, 0);
            payload.resize(std::min(payload.size(), static_cast<size_t>(leds) * kRgbSlots));
        }
    }
    void Encode(std::span<const uint8_t> payload, Datagrams& out) override {
        sequence_ = NextDdpSequence(sequence_);
        out = EncodeDdp(sequence_,
                        static_cast<uint32_t>(config_.start) * static_cast<uint32_t>(kRgbSlots),
                        payload);
    }

  private:
    const NetworkOutputConfig config_;
    int strip_leds_ = 0;  // what the WLED said its strip has; 0 not known
    uint8_t sequence_ = 0;
};

}  // namespace

std::shared_ptr<StreamSink> MakeDdpSink(const NetworkOutputConfig& c, const SinkParts& p) {
    return std::make_shared<UdpLightSink>(c, std::make_unique<DdpEncoder>(c), p.network, p.sockets,
                                          p.wake, p.log);
}

}  // namespace orbilux
