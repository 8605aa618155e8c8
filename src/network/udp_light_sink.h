// SPDX-License-Identifier: GPL-3.0-or-later
// A datagram output (sACN, Art-Net, DDP, ...): the frame encoded by its protocol's encoder and
// sent, without blocking, on a socket shared with the other outputs to the same destination. At
// exit it sends the dark frame, then whatever ends the protocol's stream.
//
// An error the system hands back for an earlier datagram (nothing listens, the host does not
// answer) holds the status until kProblemHold has passed without one: a host that does not
// answer its neighbour requests brings one every few seconds only.
//
// The outputs of one universe to several destinations (sACN's hosts and group, Art-Net's nodes)
// are one stream (MakeUniverseSink): one sink per destination, the first of them the lead. The
// lead alone paces and encodes, and each of its datagrams goes out on every destination's socket,
// the same bytes with one sequence; each destination keeps its own connect step, state and log
// lines, and the others' ShowChannels and AllOff do nothing.
//
// Threads: as StreamSink; `mutex_` also guards `socket_`, `via_`, `leaves_by_` and
// `problem_until_`. The encoder and its state, and the lead's followers, belong to the caller of
// the lead's ShowChannels and AllOff; the followers are set before the sink is used.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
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
    int EndingsLeft() const override { return endings_left_; }
    void EndAgain() override;
    std::string Via() const override;
    std::string LeavesBy() const override;
    std::vector<std::shared_ptr<StreamSink>> Legs() override;
    std::shared_ptr<StreamSink> LegOf(size_t member) override;
    // Makes this the lead of `followers` (other destinations of its universe); `leg_of[k]`: the
    // leg of member k, 0 for this one and i + 1 for followers[i]. Before the sink is used.
    void Lead(std::vector<std::shared_ptr<UdpLightSink>> followers, std::vector<size_t> leg_of);
    bool WantsEarlierAnalysis() const override { return encoder_->WantsEarlierAnalysis(); }
    // The connect step on the caller's thread, for a sink that owns this one and runs its
    // steps (it never calls StartConnect then).
    void ConnectHere() { Connect(); }

  protected:
    void Connect() override;

  private:
    // False when not every datagram went out to every leg; `each`: try every one even after a
    // failure.
    [[nodiscard]] bool SendEncoded(bool each = false);
    // The datagrams on this destination's socket alone.
    [[nodiscard]] bool SendOn(const Datagrams& datagrams, bool each);
    // This one and its followers.
    std::vector<UdpLightSink*> LegPointers();
    // Whether its socket is open.
    bool Open() const;
    // The encoder's datagrams between cycles, now.
    void SendBetween();

    const std::unique_ptr<UdpEncoder> encoder_;
    const Destination to_;
    const std::shared_ptr<Network> network_;
    const std::shared_ptr<SocketPool> sockets_;
    std::shared_ptr<SharedSocket> socket_;  // guarded by mutex_
    std::string via_;                       // guarded by mutex_: multicast's interface
    std::string leaves_by_;                 // guarded by mutex_: the socket's interface
    Clock::time_point problem_until_{};     // guarded by mutex_

    std::vector<uint8_t> payload_;       // slots 1..512 or the pixels' RGB bytes
    std::vector<uint8_t> last_payload_;  // what went out last
    Datagrams datagrams_;
    int endings_left_ = 0;
    std::vector<std::shared_ptr<UdpLightSink>> followers_;
    std::vector<size_t> leg_of_;              // empty: every member is this one's
    bool follows_ = false;                    // another leg of the universe encodes for this one
    std::optional<uint64_t> between_due_ms_;  // frame clock: the encoder's packet between cycles
};

// The stream of a universe's `members`: one UdpLightSink per destination (as `encoder_of` a
// member says), led by the first member's.
using EncoderOf = std::function<std::unique_ptr<UdpEncoder>(const NetworkOutputConfig& member)>;
std::shared_ptr<StreamSink> MakeUniverseSink(std::span<const NetworkOutputConfig> members,
                                             const EncoderOf& encoder_of,
                                             const std::shared_ptr<Network>& network,
                                             const std::shared_ptr<SocketPool>& sockets,
                                             const std::shared_ptr<NetWake>& wake, Log& log,
                                             SendPace pace = {});

}  // namespace orbilux
