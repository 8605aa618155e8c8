// SPDX-License-Identifier: GPL-3.0-or-later
// DDP's half of its descriptor: Pixels LEDs a channel as RGB from pixel Start in its Order, in
// packets of at most 480 pixels; the strip's length the WLED reports, else the one typed.
#include <algorithm>
#include <cstdint>

#include "model/net_protocol.h"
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
        strip_leds_ = told && device.leds > 0 ? device.leds : typed_leds_;
    }
    void Payload(const ShownChannels& shown, std::vector<uint8_t>& payload) const override {
        if (AutoPixels(config_)) {
            ComposeShared(shown, AutoLeds(config_, strip_leds_), payload, order_);
            return;
        }
        ComposePixels(shown, config_.pixels, payload, order_);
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
    const ChannelOrder order_ = OrderOf(config_);
    // The Length typed for a device that does not say (0: not given).
    const int typed_leds_ = std::max(KeyNumber(config_, kLengthKey), 0);
    // What the WLED said its strip has, else the typed length; 0 not known.
    int strip_leds_ = typed_leds_;
    uint8_t sequence_ = 0;
};

}  // namespace

std::shared_ptr<StreamSink> MakeDdpSink(const NetworkOutputConfig& c, const SinkParts& p) {
    return std::make_shared<UdpLightSink>(c, std::make_unique<DdpEncoder>(c), p.network, p.sockets,
                                          p.wake, p.log);
}

}  // namespace orbilux
