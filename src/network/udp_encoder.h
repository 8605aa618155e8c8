// SPDX-License-Identifier: GPL-3.0-or-later
// What a datagram protocol brings to UdpLightSink: where its datagrams go, what the channels show
// as bytes (the payload, compared with the last one to tell a change) and the datagrams that
// carry a payload. Pure: no I/O.
//
// Threads: the caller of the sink's ShowChannels and AllOff, except Where (any thread,
// constant).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/network_output.h"
#include "network/channel_fader.h"
#include "seams/network.h"

namespace orbilux {

using Datagrams = std::vector<std::vector<uint8_t>>;

class UdpEncoder {
  public:
    virtual ~UdpEncoder() = default;
    virtual Destination Where() const = 0;
    // True: a datagram every engine cycle whatever it holds (a stream the receiver renders packet
    // by packet), none between cycles; false: only on a change, with a keep-alive between.
    virtual bool EveryCycle() const { return false; }
    // The bytes the channels show (all at level 0: every light off).
    virtual void Payload(const ShownChannels& shown, std::vector<uint8_t>& payload) const = 0;
    // What the device said of itself, before each Payload (a strip's length: the LEDs worth
    // sending, and those Pixels = auto shares).
    virtual void Know(const DeviceInfo& device) { (void)device; }
    // The datagrams of one frame; advances the sequence.
    virtual void Encode(std::span<const uint8_t> payload, Datagrams& out) = 0;
    // Sound sync: a cycle's frame brings two analyses (AnalysisView::earlier_spectrum), sent
    // kEarlierHopMs apart. HasBetween: the last Encode left datagrams for later, which
    // TakeBetween hands over once. WantsEarlierAnalysis: any thread, constant.
    virtual bool WantsEarlierAnalysis() const { return false; }
    virtual bool HasBetween() const { return false; }
    virtual void TakeBetween(Datagrams& out) { out.clear(); }
    // At exit, after the dark frame: how many copies of what ends the stream it sends (none
    // unless the protocol has it), and one copy; advances the sequence.
    virtual int EndingCopies() const { return 0; }
    virtual void Ending(std::span<const uint8_t> dark, Datagrams& out) {
        (void)dark;
        out.clear();
    }
};

}  // namespace orbilux
