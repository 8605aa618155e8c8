// SPDX-License-Identifier: GPL-3.0-or-later
// A datagram output (sACN, Art-Net, DDP, ...): the frame encoded by its protocol's encoder and
// sent, without blocking, on a socket shared with the other outputs to the same destination. At
// exit it sends the dark frame, then whatever ends the protocol's stream.
//
// An error the system hands back for an earlier datagram (nothing listens, the host does not
// answer) holds the status until kProblemHold has passed without one: a host that does not
// answer its neighbour requests brings one every few seconds only.
//
// Threads: as StreamSink; `mutex_` also guards `socket_`, `via_` and `problem_until_`. The
// encoder and its state belong to the caller of ShowChannels and AllOff.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "network/shared_sockets.h"
#include "network/stream_sink.h"
#include "network/udp_encoder.h"

namespace orbilux {

// How long an error of an earlier datagram stays shown without another one. The neighbour
// requests to a missing host fail after about 3 s, and again 3 s after each new try.
inline constexpr std::chrono::seconds kProblemHold{10};

class UdpLightSink final : public StreamSink {
  public:
    UdpLightSink(NetworkOutputConfig config, std::unique_ptr<UdpEncoder> encoder,
                 std::shared_ptr<Network> network, std::shared_ptr<SocketPool> sockets,
                 std::shared_ptr<NetWake> wake, Log& log, SendPace pace = {});

    void ShowChannels(const ShownChannels& shown) override;
    // Also when the encoder's packet between cycles is due.
    std::optional<uint64_t> RepeatDueAt() const override;
    void BeginAllOff() override;
    std::string Via() const override;
    bool WantsEarlierAnalysis() const override { return encoder_->WantsEarlierAnalysis(); }
    // The connect step on the caller's thread, for a sink that owns this one and runs its
    // steps (it never calls StartConnect then).
    void ConnectHere() { Connect(); }

  protected:
    void Connect() override;

  private:
    // False when not every datagram went out; `each`: try every one even after a failure.
    [[nodiscard]] bool SendEncoded(bool each = false);
    // The encoder's datagrams between cycles, now.
    void SendBetween();

    const std::unique_ptr<UdpEncoder> encoder_;
    const Destination to_;
    const std::shared_ptr<Network> network_;
    const std::shared_ptr<SocketPool> sockets_;
    std::shared_ptr<SharedSocket> socket_;  // guarded by mutex_
    std::string via_;                       // guarded by mutex_: multicast's interface
    Clock::time_point problem_until_{};     // guarded by mutex_

    std::vector<uint8_t> payload_;       // slots 1..512 or the pixels' RGB bytes
    std::vector<uint8_t> last_payload_;  // what went out last
    Datagrams datagrams_;
    std::optional<uint64_t> between_due_ms_;  // frame clock: the encoder's packet between cycles
};

}  // namespace orbilux
