#include "network/udp_light_sink.h"

#include "network/artdmx_packet.h"
#include "network/ddp_packet.h"
#include "network/light_slots.h"

namespace orbilux {
namespace {

constexpr int kTerminationPackets = 3;
constexpr std::string_view kSourceName = "Orbilux";

}  // namespace

UdpLightSink::UdpLightSink(NetworkOutputConfig config, Network& network, const Cid& cid, Log& log)
    : NetworkLightSink(std::move(config), log), network_(network), cid_(cid) {}

void UdpLightSink::Connect() {
    std::string host = config_.host;
    const bool multicast = config_.protocol == NetProtocol::Sacn && host.empty();
    if (multicast) {
        const auto g = E131MulticastGroup(static_cast<uint16_t>(config_.universe));
        host = std::to_string(g[0]) + "." + std::to_string(g[1]) + "." + std::to_string(g[2]) +
               "." + std::to_string(g[3]);
    }
    OpenResult r = network_.Open(host, static_cast<uint16_t>(config_.port), multicast);
    std::lock_guard lock(mutex_);
    if (r.socket) {
        socket_ = std::move(r.socket);
        connected_ = true;
        SetStateLocked(NetState::Sending);
        return;
    }
    retry_at_ = Clock::now() + kRetryPeriod;
    SetStateLocked(r.error == OpenError::HostNotFound ? NetState::HostNotFound
                   : r.error == OpenError::NoRoute    ? NetState::NoRoute
                                                      : NetState::SendFailed,
                   r.detail);
}

void UdpLightSink::Encode(bool terminated) {
    datagrams_.clear();
    switch (config_.protocol) {
        case NetProtocol::Sacn: {
            E131Header h;
            h.cid = cid_;
            h.source_name = kSourceName;
            h.sequence = sequence_++;
            h.universe = static_cast<uint16_t>(config_.universe);
            h.stream_terminated = terminated;
            datagrams_.push_back(EncodeE131(h, payload_));
            break;
        }
        case NetProtocol::ArtNet:
            sequence_ = NextArtNetSequence(sequence_);
            datagrams_.push_back(
                EncodeArtDmx(sequence_, static_cast<uint16_t>(config_.universe), payload_));
            break;
        case NetProtocol::Ddp:
            sequence_ = NextDdpSequence(sequence_);
            datagrams_ = EncodeDdp(sequence_, static_cast<uint32_t>(config_.start) * 3, payload_);
            break;
        default:
            break;
    }
}

bool UdpLightSink::SendEncoded() {
    std::lock_guard lock(mutex_);
    if (!socket_) {
        return false;
    }
    for (const auto& d : datagrams_) {
        switch (socket_->Send(d)) {
            case SendResult::Sent:
                SetStateLocked(NetState::Sending);
                break;
            case SendResult::Dropped:
                return false;  // the rest of this frame would only queue behind it
            case SendResult::NoRoute:
                SetStateLocked(NetState::NoRoute);
                return false;
            case SendResult::Failed:
                SetStateLocked(NetState::SendFailed);
                return false;
        }
    }
    return true;
}

void UdpLightSink::Show(const LightFrame& frame) {
    if (config_.protocol == NetProtocol::Ddp) {
        ComposePixels(frame, config_.pixels, payload_);
    } else {
        const DmxUniverse u = ComposeSlots(frame, config_.layout, config_.start);
        payload_.assign(u.begin(), u.end());
    }
    if (!Due(payload_ != last_payload_, frame.cycle)) {
        return;
    }
    last_payload_ = payload_;
    Encode(false);
    if (!SendEncoded()) {
        last_payload_.clear();  // not all of it went out: again in the next cycle
    }
}

void UdpLightSink::AllOff() {
    LightFrame dark;
    if (config_.protocol == NetProtocol::Ddp) {
        ComposePixels(dark, config_.pixels, payload_);
    } else {
        payload_.assign(kDmxSlots, 0);
    }
    last_payload_ = payload_;
    Encode(false);
    (void)SendEncoded();  // at exit there is no next cycle to try again
    if (config_.protocol == NetProtocol::Sacn) {
        for (int i = 0; i < kTerminationPackets; ++i) {
            Encode(true);
            (void)SendEncoded();
        }
    }
}

}  // namespace orbilux
