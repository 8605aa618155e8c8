// An sACN, Art-Net or DDP output: the frame encoded for its protocol and sent as datagrams
// through the network seam. At exit sACN sends the dark frame, then three Stream_Terminated
// packets; the others send the dark frame.
//
// Threads: as NetworkLightSink; `mutex_` also guards `socket_`. The encoder state (sequence
// numbers, the last payload) belongs to the engine thread that calls Show and AllOff.
#pragma once

#include <memory>
#include <vector>

#include "network/e131_packet.h"
#include "network/network_light_sink.h"
#include "seams/network.h"

namespace orbilux {

class UdpLightSink final : public NetworkLightSink {
  public:
    UdpLightSink(NetworkOutputConfig config, Network& network, const Cid& cid, Log& log);

    void Show(const LightFrame& frame) override;
    void AllOff() override;
    void Connect() override;

  private:
    // The datagrams of one frame from its payload (slots or pixels).
    void Encode(bool terminated);
    // False when not every datagram went out.
    [[nodiscard]] bool SendEncoded();

    Network& network_;
    const Cid cid_;
    std::unique_ptr<DatagramSocket> socket_;  // guarded by mutex_

    std::vector<uint8_t> payload_;       // slots 1..512 or the pixels' RGB bytes
    std::vector<uint8_t> last_payload_;  // what went out last
    std::vector<std::vector<uint8_t>> datagrams_;
    uint8_t sequence_ = 0;
};

}  // namespace orbilux
