// SPDX-License-Identifier: GPL-3.0-or-later
// Art-Net 4 discovery: the ArtPoll a controller sends and the ArtPollReply a node answers with.
// Pure: no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orbilux {

inline constexpr uint16_t kArtPollOpCode = 0x2000;
inline constexpr uint16_t kArtPollReplyOpCode = 0x2100;
inline constexpr size_t kArtPollReplyMinSize = 207;  // bytes; later revisions send more

// What a node says of itself.
struct ArtNode {
    std::string address;  // its IPv4 address as it claims it (Find lists the sender's instead)
    // As given, up to the field's end: 17 bytes and the ending zero, or all 18 (64) bytes of a
    // node that leaves the zero out.
    std::string short_name;  // at most 18 bytes
    std::string long_name;   // at most 64 bytes
    // The port-address of its first output port (net, sub-net, universe), or of its switches
    // when it has no output port; 0..32767.
    int port_address = 0;
    bool operator==(const ArtNode&) const = default;
};

// An ArtPoll asking for replies only (no diagnostics, no replies on change): 14 bytes.
std::vector<uint8_t> EncodeArtPoll();
// The node of an ArtPollReply; none for any other datagram.
std::optional<ArtNode> ParseArtPollReply(std::span<const uint8_t> datagram);

}  // namespace orbilux
